#include "patch/target_loop.h"

#include "patch/target_process.h"
#include "platform/dir_search.h"

namespace vpatcher {

std::vector<TargetPath> findTargets(const std::string& destMask) {
    std::vector<TargetPath> targets;
    for (const std::string& name : findFiles(destMask)) targets.push_back(formTargetPath(destMask, name));
    return targets;
}

Stop processAllTargets(PatchSet& set, const TargetSelection& selection, RunSink& sink, const RunOptions& options) {
    const std::vector<TargetPath> targets = options.targets ? *options.targets : findTargets(selection.destMask);
    if (targets.empty() && !options.targets) {
        sink.noTargets(selection.destMask);
        return sink.interruption().value_or(completed());
    }
    const bool followAll = selection.multiInstance || options.followUnreported;
    SearchMemory memory;
    for (const TargetPath& target : targets) {
        if (std::optional<Stop> stop = sink.interruption()) return *stop;
        memory.analysed = FileIdentity{};  // another name may lead to another volume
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
