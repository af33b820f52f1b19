#include "driver/target_loop.h"

#include "patch/target_process.h"
#include "platform/console.h"
#include "platform/dir_search.h"
#include "platform/path.h"

void processAllTargets(PatchSet& set, const TargetSelection& selection) {
    const std::string& mask = selection.destMask;
    std::vector<std::string> names = findFiles(mask);
    if (names.empty()) {
        console::write("\aUnable to find any files matching " + mask);
        console::endLine();
        console::write("Make sure V_PATCH is run from the Velmora main directory\n\n");
        console::endLine();
        return;
    }
    const std::string directory = mask.substr(0, directoryPartLength(mask));
    for (const std::string& name : names) {
        const std::string targetPath = directory + name;
        std::int64_t offset = 0;
        std::int64_t instance = 1;
        do {
            offset = processTarget(set, targetPath, offset, instance);
            ++instance;
        } while (selection.multiInstance && offset != -1);
    }
}
