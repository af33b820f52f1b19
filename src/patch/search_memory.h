// What the run keeps from one instance search to the next.
#pragma once

#include "patch/kept_patch_files.h"
#include "platform/binary_file.h"
#include "scan/matcher_cache.h"

namespace vpatcher {

struct SearchMemory {
    MatcherCache matchers;
    // The patch files as they were last read, and what tells whether they
    // are still so.
    KeptPatchFiles patchFiles;
    // The file the target's name led to at its last search; unknown at the
    // first search of each target. A later search of the same file asks for
    // its number only, not for its volume again.
    FileIdentity analysed;
};

}  // namespace vpatcher
