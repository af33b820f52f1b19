// One instance search in one target.
#pragma once

#include "patch/patch_set.h"
#include "patch/run_sink.h"
#include "patch/run_end.h"
#include "patch/target_path.h"
#include "patch/search_memory.h"
#include "patch/target_prescan.h"

#include <cstdint>

namespace vpatcher {

struct InstanceStep {
    RunEnd stop;              // stopped: the run ends here
    std::int64_t next = -1; // where the next instance search begins; -1: none
};

// Reloads the templates and the mask (unless they are in memory), searches the target from startOffset,
// tells the sink what it found as the given instance and installs what the
// sink chooses. Goes on behind the found block (whatever the choice, unless
// the sink leaves the target), or ends the target when nothing was found.
// The memory, the run's own, keeps the matcher, the patch files and the
// target's identity from one search to the next. With a pipeline, the
// patterns loaded are handed to it, and a target's first search (target
// number index of the pipeline's) takes the pre-scan's result where it holds.
InstanceStep processTarget(PatchSet& set, const TargetPath& target, std::int64_t startOffset, std::int64_t instance,
                           bool reported, RunSink& sink, SearchMemory& memory, bool filesInMemory = false,
                           TargetPipeline* pipeline = nullptr, std::size_t index = 0);

}  // namespace vpatcher
