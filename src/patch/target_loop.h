// The targets of a run, each handled to its end before the next.
#pragma once

#include "patch/patch_set.h"
#include "patch/run_sink.h"
#include "patch/stop.h"
#include "patch/target_path.h"
#include "scan/scan_threads.h"

#include <string>
#include <vector>

namespace vpatcher {

struct TargetSearch {
    // The ordinary files that the mask names now, in the order in which the
    // run takes them, each named by the mask's directory part and the found
    // name.
    std::vector<TargetPath> targets;
    // "Unable to read folder ...", exit code 2, when the mask's folder exists
    // but cannot be listed: then no file is known to be there or not.
    Stop stop;
};

TargetSearch findTargets(const std::string& destMask);

// The most threads that pre-scan targets ahead of the run: beyond a few,
// the run, which reloads the patch files for each, is the slower.
inline constexpr unsigned mostPreScanThreads = 4;
// How many threads pre-scan targets ahead: one fewer than the threads
// allowed, up to mostPreScanThreads; none with one thread.
unsigned preScanThreads(const ScanThreads& threads, std::size_t targets);

// Handles every ordinary file that the selection's mask names (or the
// options' targets), in name order, each to its end before the next: one
// instance search, or with multiple instances on, one after another until
// none is left. Tells the sink when no file matches; stops before any target
// when the mask's folder cannot be listed.
Stop processAllTargets(PatchSet& set, const TargetSelection& selection, RunSink& sink, const RunOptions& options);

}  // namespace vpatcher
