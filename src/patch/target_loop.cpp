#include "patch/target_loop.h"

#include "patch/recovery.h"
#include "patch/rollback_record.h"
#include "patch/target_process.h"
#include "platform/dir_search.h"
#include "platform/path.h"

namespace vpatcher {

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
    if (targets.empty() && !options.targets) {
        sink.noTargets(selection.destMask);
        return sink.interruption().value_or(completed());
    }
    const bool followAll = selection.multiInstance || options.followUnreported;
    SearchMemory memory;
    for (const TargetPath& target : targets) {
        if (std::optional<RunEnd> stop = sink.interruption()) return *stop;
        memory.analysed = FileIdentity{};  // another name may lead to another volume
        if (options.restoreInterrupted)
            if (RunEnd stop = restoreInterrupted(target, sink); stop.stopped()) return stop;
        std::int64_t offset = 0;
        std::int64_t instance = 1;
        do {
            const bool reported = selection.multiInstance || instance == 1;
            InstanceStep step =
                processTarget(set, target, offset, instance, reported, sink, memory, options.filesInMemory);
            if (step.stop.stopped()) return step.stop;
            offset = step.next;
            ++instance;
        } while (followAll && offset != -1);
    }
    return completed();
}

}  // namespace vpatcher
