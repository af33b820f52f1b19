#pragma once

#include "patch/patch_set.h"
#include "patch/target_path.h"

#include <string>
#include <vector>

// The ordinary files that the mask names now, in the order in which the run
// takes them, each named by the mask's directory part and the found name.
std::vector<TargetPath> findTargets(const std::string& destMask);

// Handles every ordinary file that the selection's mask names, in name
// order, each to its end before the next: one instance search, or with
// multiple instances on, one after another until none is left. Says how to
// run the patch when no file matches.
void processAllTargets(PatchSet& set, const TargetSelection& selection);
