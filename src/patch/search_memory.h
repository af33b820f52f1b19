// What the run keeps from one instance search to the next.
#pragma once

#include "patch/instance_search.h"
#include "patch/kept_patch_files.h"
#include "platform/binary_file.h"
#include "scan/matcher_cache.h"
#include "scan/scan_threads.h"

namespace vpatcher {

struct SearchMemory {
    MatcherCache matchers;
    // The threads a large target is searched on, as the environment allows.
    ScanThreads threads = scanThreadsFromEnvironment();
    // The patch files as they were last read, and what tells whether they
    // are still so.
    KeptPatchFiles patchFiles;
    // The file the target's name led to at its last search; unknown at the
    // first search of each target. A later search of the same file asks for
    // its number only, not for its volume again.
    FileIdentity analysed;
};

}  // namespace vpatcher
