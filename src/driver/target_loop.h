#pragma once

#include "driver/patch_set.h"

// Handles every ordinary file that the selection's mask names, in name
// order, each to its end before the next: one instance search, or with
// multiple instances on, one after another until none is left. Says how to
// run the patch when no file matches.
void processAllTargets(PatchSet& set, const TargetSelection& selection);
