#include "patch/target_loop.h"

#include "patch/target_process.h"
#include "platform/console.h"
#include "platform/dir_search.h"

std::vector<TargetPath> findTargets(const std::string& destMask) {
    std::vector<TargetPath> targets;
    for (const std::string& name : findFiles(destMask)) targets.push_back(formTargetPath(destMask, name));
    return targets;
}

void processAllTargets(PatchSet& set, const TargetSelection& selection) {
    const std::string& mask = selection.destMask;
    std::vector<TargetPath> targets = findTargets(mask);
    if (targets.empty()) {
        console::write("\aUnable to find any files matching " + mask);
        console::endLine();
        console::write("Make sure V_PATCH is run from the Velmora main directory\n\n");
        console::endLine();
        return;
    }
    for (const TargetPath& target : targets) {
        std::int64_t offset = 0;
        std::int64_t instance = 1;
        do {
            offset = processTarget(set, target, offset, instance);
            ++instance;
        } while (selection.multiInstance && offset != -1);
    }
}
