/*
 * Runs a patch set over targets found by the mask or given in the options, one after another on
 * the calling thread. Each target gets one or more calls of processTarget, each search starting
 * where the step before it ended. The search memory and, where it pays, a pipeline of pre-scanning
 * workers serve the whole run; the pipeline hears of a target before processTarget asks for its
 * result. A stop from a step, a restore or the sink ends the run at once.
 */
#include "patch/target_loop.h"

#include "patch/recovery.h"
#include "patch/rollback_record.h"
#include "patch/target_process.h"
#include "platform/dir_search.h"
#include "platform/fault_injection.h"
#include "platform/file_status.h"
#include "platform/path.h"

#include <algorithm>
#include <optional>

namespace vpatcher {

unsigned preScanThreads(const ScanThreads& threads, const std::vector<TargetPath>& targets,
                        const std::function<std::int64_t(const TargetPath&)>& sizeOf) {
    // The faulty test build's shrinking of a mapped target is a write, which
    // a pre-scan must never make.
    if (targets.size() < 2 || threads.count < 2 || faultArmed(FaultPoint::ShrinkMapped)) return 0;
    // The early return leaves at least two targets and two threads, so most and sampled are at
    // least 1: the clamp has a valid range and perThread is not zero.
    const std::size_t most = std::min<std::size_t>({threads.count - 1, mostPreScanThreads, targets.size() - 1});
    const std::size_t sampled = std::min(targets.size() - 1, preScanSizeSample);
    std::int64_t bytes = 0;
    for (std::size_t index = 1; index <= sampled; ++index) {
        const std::int64_t size = sizeOf(targets[index]);
        // A size left out here still counts in sampled, so it lowers the mean.
        if (size > 0 && size <= largestPreScanned) bytes += size;
    }
    const std::int64_t perThread = preScanBytesPerThread * static_cast<std::int64_t>(sampled);
    // Rounded up: with eight targets sampled perThread is 2 MiB, so 5 MiB in all asks for 3
    // workers.
    const auto wanted = static_cast<std::size_t>((bytes + perThread - 1) / perThread);
    return static_cast<unsigned>(std::clamp<std::size_t>(wanted, 1, most));
}

TargetSearch findTargets(const std::string& destMask) {
    TargetSearch search;
    FileSearch files = findFiles(destMask);
    if (!files.listed) {
        const std::string directory = destMask.substr(0, directoryPartLength(destMask));
        // A mask without a folder part lists the current folder.
        const std::string folder = directory.empty() ? std::string(".") : shownName(directory);
        search.stop = fileStop(StopReason::CannotListFolder, "Unable to read folder " + folder + ", " + files.reason,
                               folder);
    }
    for (const std::string& name : files.names)
        if (!isRollbackName(name)) search.targets.push_back(formTargetPath(destMask, name));
    return search;
}

RunEnd processAllTargets(PatchSet& set, const TargetSelection& selection, RunSink& sink, const RunOptions& options) {
    TargetSearch search;
    if (!options.targets) search = findTargets(selection.destMask);
    if (search.stop.stopped()) return search.stop;
    const std::vector<TargetPath>& targets = options.targets ? *options.targets : search.targets;
    // An empty list given in the options completes without a word to the sink.
    if (targets.empty() && !options.targets) {
        sink.noTargets(selection.destMask);
        return sink.interruption().value_or(completed());
    }
    const bool followAll = selection.multiInstance || options.followUnreported;
    SearchMemory memory;
    // Declared after search, so that on every return the workers are joined before the list they
    // refer to goes.
    std::optional<TargetPipeline> pipeline;
    const auto sizeOf = [](const TargetPath& target) { return fileStatus(target.native).size; };
    if (const unsigned workers = preScanThreads(memory.threads, targets, sizeOf); workers > 0)
        pipeline.emplace(targets, workers);
    for (std::size_t index = 0; index < targets.size(); ++index) {
        const TargetPath& target = targets[index];
        if (pipeline) pipeline->reached(index);
        if (std::optional<RunEnd> stop = sink.interruption()) return *stop;
        memory.analysed = FileIdentity{};  // another name may lead to another volume
        if (options.restoreInterrupted)
            if (RunEnd stop = restoreInterrupted(target, sink); stop.stopped()) return stop;
        std::int64_t offset = 0;
        std::int64_t instance = 1;
        do {
            // With followUnreported alone, later instances are searched for and told as
            // unreported, and processTarget installs nothing in them.
            const bool reported = selection.multiInstance || instance == 1;
            InstanceStep step =
                processTarget(set, target, offset, instance, reported, sink, memory, options.filesInMemory,
                              pipeline ? &*pipeline : nullptr, index);
            if (step.stop.stopped()) return step.stop;
            // A block of 16 bytes found at 100 makes the next search begin at 116.
            offset = step.next;
            ++instance;
        } while (followAll && offset != -1);
    }
    return completed();
}

}  // namespace vpatcher
