#include "patch/patch_files.h"

#include "platform/binary_file.h"
#include "platform/path.h"

#include <algorithm>

namespace vpatcher {

// These files are loaded for every instance search: the size the open
// found spares the reads that would look for their end. One read of that
// size does it; a file whose size is not what a patch needs (or that the
// system tells no size of, as for some files of /proc) is read to its end.

TemplateLoad loadTemplate(const std::string& name, Bytes& pattern, std::int16_t blockLength) {
    InputFile file;
    if (!file.open(nativePath(name))) return TemplateLoad::CannotOpen;
    std::size_t length = static_cast<std::size_t>(blockLength);
    if (file.sizeAtOpen() == static_cast<std::int64_t>(length)) {
        const bool whole = file.readAt(0, pattern.data(), length) == length;
        if (file.failed()) return TemplateLoad::CannotRead;
        return whole ? TemplateLoad::Loaded : TemplateLoad::WrongLength;
    }
    // The further byte is read only after a complete block.
    const bool wrongLength = file.read(pattern.data(), length) != length || file.readByte() != -1;
    if (file.failed()) return TemplateLoad::CannotRead;
    return wrongLength ? TemplateLoad::WrongLength : TemplateLoad::Loaded;
}

MaskLoad loadMask(const std::string& name, Bytes& mask) {
    InputFile file;
    if (!file.open(nativePath(name))) return MaskLoad::CannotOpen;
    if (file.sizeAtOpen() >= static_cast<std::int64_t>(mask.size())) {
        const std::size_t got = file.readAt(0, mask.data(), mask.size());
        if (file.failed()) return MaskLoad::CannotRead;
        // Cut short since the open: positions beyond its end are fixed.
        std::fill(mask.begin() + static_cast<std::ptrdiff_t>(got), mask.end(), 0);
        return MaskLoad::Loaded;
    }
    std::fill(mask.begin(), mask.end(), 0);
    file.read(mask.data(), mask.size());
    return file.failed() ? MaskLoad::CannotRead : MaskLoad::Loaded;
}

Stop loadPatchFiles(PatchSet& set) {
    for (std::int16_t n = 0; n < set.variantCount; ++n) {
        std::size_t slot = static_cast<std::size_t>(n);
        const std::string& name = set.templateFileNames[slot];
        const std::int16_t key = keyFile(n);
        switch (loadTemplate(name, set.templates[slot], set.blockLength)) {
        case TemplateLoad::Loaded:
            break;
        case TemplateLoad::CannotOpen:
            return fileStop(StopReason::CannotOpen, openFailureMessage(name, "input"), name, key);
        case TemplateLoad::WrongLength:
            return fileStop(StopReason::WrongLength, lengthMismatchMessage(name, set.blockLength), name, key);
        case TemplateLoad::CannotRead:
            return fileStop(StopReason::CannotRead, readFailureMessage(name), name, key);
        }
    }
    const std::string& mask = set.maskFileName;
    switch (loadMask(mask, set.mask)) {
    case MaskLoad::Loaded:
        break;
    case MaskLoad::CannotOpen:
        return fileStop(StopReason::CannotOpen, openFailureMessage(mask, "input"), mask, keyRfile);
    case MaskLoad::CannotRead:
        return fileStop(StopReason::CannotRead, readFailureMessage(mask), mask, keyRfile);
    }
    return completed();
}

std::string openFailureMessage(const std::string& name, const char* direction) {
    return "unable to open file " + name + " for " + direction;
}

std::string lengthMismatchMessage(const std::string& name, std::int16_t blockLength) {
    return "Filelength mismatch: File " + name + " should be " + std::to_string(blockLength) + " bytes long";
}

std::string readFailureMessage(const std::string& name) { return "Unable to read file " + name; }

}  // namespace vpatcher
