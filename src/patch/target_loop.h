// The targets of a run, each handled to its end before the next.
#pragma once

#include "patch/patch_set.h"
#include "patch/run_sink.h"
#include "patch/run_end.h"
#include "patch/target_path.h"
#include "scan/scan_threads.h"

#include <cstdint>
#include <functional>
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
    RunEnd stop;
};

TargetSearch findTargets(const std::string& destMask);

// The most threads that pre-scan targets ahead: beyond a few, the run,
// which reloads the patch files for each, is the slower.
inline constexpr unsigned mostPreScanThreads = 4;
// A pre-scan costs about its target's size, the run's own share of a target
// (the reload of the patch files, the report) about the same for any size:
// one worker for each of these many bytes of the targets keeps ahead of the
// run, and more only wait for it and for one another.
inline constexpr std::int64_t preScanBytesPerThread = 256 << 10;
// How many targets after the first tell what the run's targets are like.
inline constexpr std::size_t preScanSizeSample = 8;

// How many threads pre-scan targets ahead: none with one thread allowed or
// one target; else one for each preScanBytesPerThread of the mean size of
// the targets sampled (those too large to be pre-scanned count as empty),
// at least one, at most one fewer than the threads allowed and
// mostPreScanThreads. sizeOf gives a target's size, -1 when unknown.
unsigned preScanThreads(const ScanThreads& threads, const std::vector<TargetPath>& targets,
                        const std::function<std::int64_t(const TargetPath&)>& sizeOf);

// Handles every ordinary file that the selection's mask names (or the
// options' targets), in name order, each to its end before the next: one
// instance search, or with multiple instances on, one after another until
// none is left. Tells the sink when no file matches; stops before any target
// when the mask's folder cannot be listed.
RunEnd processAllTargets(PatchSet& set, const TargetSelection& selection, RunSink& sink, const RunOptions& options);

}  // namespace vpatcher
