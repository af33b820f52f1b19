#include "patch/patch_files.h"

#include "platform/binary_file.h"
#include "platform/console.h"
#include "platform/path.h"
#include "platform/process.h"

#include <algorithm>

TemplateLoad loadTemplate(const std::string& name, Bytes& pattern, std::int16_t blockLength) {
    InputFile file;
    if (!file.open(nativePath(name))) return TemplateLoad::CannotOpen;
    std::size_t length = static_cast<std::size_t>(blockLength);
    // The further byte is read only after a complete block.
    const bool wrongLength = file.read(pattern.data(), length) != length || file.readByte() != -1;
    if (file.failed()) return TemplateLoad::CannotRead;
    return wrongLength ? TemplateLoad::WrongLength : TemplateLoad::Loaded;
}

MaskLoad loadMask(const std::string& name, Bytes& mask) {
    InputFile file;
    if (!file.open(nativePath(name))) return MaskLoad::CannotOpen;
    std::fill(mask.begin(), mask.end(), 0);
    file.read(mask.data(), mask.size());
    return file.failed() ? MaskLoad::CannotRead : MaskLoad::Loaded;
}

void loadPatchFiles(PatchSet& set) {
    for (std::int16_t n = 0; n < set.variantCount; ++n) {
        std::size_t slot = static_cast<std::size_t>(n);
        const std::string& name = set.templateFileNames[slot];
        switch (loadTemplate(name, set.templates[slot], set.blockLength)) {
        case TemplateLoad::Loaded:
            break;
        case TemplateLoad::CannotOpen:
            reportOpenFailure(name, "input");
        case TemplateLoad::WrongLength:
            console::writeError(lengthMismatchMessage(name, set.blockLength) + "\n");
            endProcess(2);
        case TemplateLoad::CannotRead:
            reportReadFailure(name);
        }
    }
    switch (loadMask(set.maskFileName, set.mask)) {
    case MaskLoad::Loaded:
        break;
    case MaskLoad::CannotOpen:
        reportOpenFailure(set.maskFileName, "input");
    case MaskLoad::CannotRead:
        reportReadFailure(set.maskFileName);
    }
}

std::string openFailureMessage(const std::string& name, const char* direction) {
    return "unable to open file " + name + " for " + direction;
}

std::string lengthMismatchMessage(const std::string& name, std::int16_t blockLength) {
    return "Filelength mismatch: File " + name + " should be " + std::to_string(blockLength) + " bytes long";
}

std::string readFailureMessage(const std::string& name) { return "Unable to read file " + name; }

void reportOpenFailure(const std::string& name, const char* direction) {
    console::writeError(openFailureMessage(name, direction));
    console::endLineError();
    endProcess(2);
}

void reportReadFailure(const std::string& name) {
    console::writeError(readFailureMessage(name));
    console::endLineError();
    endProcess(2);
}
