/*
 * Expands the target mask into paths and runs the instance search over each, feeding every search
 * the offset that the one before returned.
 */
#include "driver/target_loop.h"

#include "patch/target_process.h"
#include "platform/console.h"
#include "platform/dir_search.h"
#include "platform/path.h"

std::vector<std::string> findTargets(const std::string& destMask) {
    std::vector<std::string> paths = findFiles(destMask);
    const std::string directory = destMask.substr(0, directoryPartLength(destMask));
    // No separator is added, so the directory part must bring its own: "SYS/" and "A.EXE" give
    // "SYS/A.EXE".
    for (std::string& path : paths) path.insert(0, directory);
    return paths;
}

void processAllTargets(PatchSet& set, const TargetSelection& selection) {
    const std::string& mask = selection.destMask;
    std::vector<std::string> targets = findTargets(mask);
    if (targets.empty()) {
        console::write("\aUnable to find any files matching " + mask);
        console::endLine();
        console::write("Make sure V_PATCH is run from the Velmora main directory\n\n");
        console::endLine();
        return;
    }
    for (const std::string& targetPath : targets) {
        std::int64_t offset = 0;
        std::int64_t instance = 1;
        do {
            // The first search runs whatever multiInstance says; -1 ends the repetition. Offset
            // and instance number start afresh for each file.
            offset = processTarget(set, targetPath, offset, instance);
            ++instance;
        } while (selection.multiInstance && offset != -1);
    }
}
