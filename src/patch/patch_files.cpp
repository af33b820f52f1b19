#include "patch/patch_files.h"

#include "platform/binary_file.h"
#include "platform/console.h"
#include "platform/path.h"
#include "platform/process.h"

#include <algorithm>

namespace {

void loadTemplate(const std::string& name, Bytes& pattern, std::int16_t blockLength) {
    InputFile file;
    if (!file.open(nativePath(name))) reportOpenFailure(name, "input");
    std::size_t length = static_cast<std::size_t>(blockLength);
    // The further byte is read only after a complete block.
    if (file.read(pattern.data(), length) != length || file.readByte() != -1) {
        console::writeError("Filelength mismatch: File ");
        console::writeError(name);
        console::writeError(" should be " + std::to_string(blockLength) + " bytes long\n");
        endProcess(2);
    }
}

}  // namespace

void loadPatchFiles(PatchSet& set) {
    for (std::int16_t n = 0; n < set.variantCount; ++n) {
        std::size_t slot = static_cast<std::size_t>(n);
        loadTemplate(set.templateFileNames[slot], set.templates[slot], set.blockLength);
    }
    InputFile maskFile;
    if (!maskFile.open(nativePath(set.maskFileName))) reportOpenFailure(set.maskFileName, "input");
    std::fill(set.mask.begin(), set.mask.end(), 0);
    maskFile.read(set.mask.data(), set.mask.size());
}

void reportOpenFailure(const std::string& name, const char* direction) {
    console::writeError("unable to open file " + name + " for " + direction);
    console::endLineError();
    endProcess(2);
}
