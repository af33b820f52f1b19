#include "patch/patch_files.h"

#include "platform/binary_file.h"
#include "platform/file_status.h"
#include "platform/path.h"
#include "words/ascii.h"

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

namespace {

// Whether the bytes read from a file of this status are the file whole, as
// a copy must be: a template holds its block exactly; a mask whose size is
// not told (0, as for some files of /proc) is read again every time.
bool keepable(const FileStatus& status, std::size_t read, bool wholeFile) {
    if (!status.known || status.size <= 0) return false;
    return wholeFile ? static_cast<std::size_t>(status.size) == read : static_cast<std::size_t>(status.size) >= read;
}

// Takes the file at name from its kept copy when the copy still holds, and
// otherwise loads it with load and keeps what it read. start: the time the
// load began, before any status was taken (see KeptPatchFiles::racyWindow).
template <typename Load>
auto loadKept(KeptPatchFiles* kept, std::int64_t start, const std::string& name, Bytes& bytes, bool wholeFile,
              Load load) {
    using Result = decltype(load());
    if (!kept) return load();
    const std::string path = nativePath(name);
    const FileStatus status = fileStatus(path);
    if (const Bytes* copy = kept->unchanged(path, status); copy && copy->size() == bytes.size()) {
        std::copy(copy->begin(), copy->end(), bytes.begin());
        return Result::Loaded;
    }
    const Result result = load();
    if (result == Result::Loaded && keepable(status, bytes.size(), wholeFile))
        kept->keep(path, status, start, bytes);
    else
        kept->forget(path);
    return result;
}

RunEnd loadFiles(PatchSet& set, KeptPatchFiles* kept) {
    // One look at the clock for the whole load: earlier than each status,
    // it only makes a copy look racy sooner.
    const std::int64_t start = kept ? kept->now() : 0;
    for (std::int16_t n = 0; n < set.variantCount; ++n) {
        std::size_t slot = static_cast<std::size_t>(n);
        const std::string& name = set.templateFileNames[slot];
        const std::int16_t key = keyFile(n);
        Bytes& pattern = set.templates[slot];
        const auto load = [&] { return loadTemplate(name, pattern, set.blockLength); };
        switch (loadKept(kept, start, name, pattern, true, load)) {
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
    switch (loadKept(kept, start, mask, set.mask, false, [&] { return loadMask(mask, set.mask); })) {
    case MaskLoad::Loaded:
        break;
    case MaskLoad::CannotOpen:
        return fileStop(StopReason::CannotOpen, openFailureMessage(mask, "input"), mask, keyRfile);
    case MaskLoad::CannotRead:
        return fileStop(StopReason::CannotRead, readFailureMessage(mask), mask, keyRfile);
    }
    return completed();
}

}  // namespace

RunEnd loadPatchFiles(PatchSet& set) { return loadFiles(set, nullptr); }

RunEnd loadPatchFiles(PatchSet& set, KeptPatchFiles& kept) { return loadFiles(set, &kept); }

std::string openFailureMessage(const std::string& name, const char* direction) {
    return "unable to open file " + name + " for " + direction;
}

std::string lengthMismatchMessage(const std::string& name, std::int16_t blockLength) {
    return "Filelength mismatch: File " + name + " should be " + std::to_string(blockLength) + " bytes long";
}

std::string readFailureMessage(const std::string& name) { return "Unable to read file " + name; }

std::string openFailureWords(OpenFailure failure, const std::string& systemText) {
    switch (failure) {
    case OpenFailure::None:
        break;
    case OpenFailure::Missing:
        return "no such file";
    case OpenFailure::IsDirectory:
        return "is a directory";
    case OpenFailure::NotRegular:
        return "not a regular file";
    case OpenFailure::PermissionDenied:
        return "permission denied";
    case OpenFailure::InUse:
        return "in use by another program";
    case OpenFailure::Other: {
        // The system's words, begun in lower case to fit in a sentence,
        // unless they begin with a name such as "EIO".
        return lowerFirstUnlessName(systemText);
    }
    }
    return {};
}

}  // namespace vpatcher
