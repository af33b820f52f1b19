#include "patch/target_process.h"

#include "patch/installation.h"
#include "patch/instance_search.h"
#include "driver/option_menu.h"
#include "patch/ordinal.h"
#include "patch/patch_files.h"
#include "platform/binary_file.h"
#include "platform/console.h"

namespace {

void reportFound(const PatchSet& set, std::int16_t variant, const std::string& path, std::int64_t offset,
                 std::int64_t instance) {
    console::write("\n\n\nThe " + set.designations[static_cast<std::size_t>(variant)] + " was found inside " +
                   path + "\n at offset " + std::to_string(offset) + " (" + std::to_string(instance) +
                   ordinalSuffix(instance) + " instance)\n\n");
}

void reportNotFound(const std::string& path, std::int64_t startOffset) {
    if (startOffset == 0) {
        console::writeError("\nTemplate not found in " + path);
        console::endLineError();
    } else {
        console::write("\nPatching complete for file " + path);
        console::endLine();
    }
}

}  // namespace

std::int64_t processTarget(PatchSet& set, const TargetPath& target, std::int64_t startOffset,
                           std::int64_t instance) {
    loadPatchFiles(set);
    const std::string& path = target.shown;

    std::int64_t offset = startOffset;
    std::int16_t variant = -1;
    FileIdentity analysed;  // the file the scan read; only it may be written
    {
        InputFile file;
        if (!file.open(target.native)) reportOpenFailure(path, "input");
        analysed = file.identity();
        console::write("\nAnalysing " + path);
        console::endLine();
        variant = findInstance(set, file, offset, [](std::int64_t marks) {
            console::write(std::string(static_cast<std::size_t>(marks), '.'));
        });
    }  // no file stays open while the menu waits

    if (variant == readFailed) reportReadFailure(path);
    if (variant < 0) {
        reportNotFound(path, startOffset);
        return -1;
    }
    reportFound(set, variant, path, offset, instance);
    char choice = askOption(set);
    if (choice != 'x')
        installVariant(set, path, target.native, analysed, offset, variant, static_cast<std::int16_t>(choice - 'a'));
    return offset + set.blockLength;
}
