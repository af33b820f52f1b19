#pragma once

#include "patch/patch_set.h"
#include "patch/target_path.h"

#include <cstdint>
#include <string>

// One instance search in one target: reloads the templates and the mask,
// searches from startOffset, reports what it found as the given instance,
// asks what to install and installs it. Returns the offset just behind the
// found block (whatever the choice), or -1 when nothing was found. Failures,
// a failed read of the target among them, end the run with exit code 2.
std::int64_t processTarget(PatchSet& set, const TargetPath& target, std::int64_t startOffset,
                           std::int64_t instance);
