#include "patch/kept_patch_files.h"

#include <algorithm>

namespace vpatcher {

const Bytes* KeptPatchFiles::unchanged(const std::string& path, const FileStatus& now) const {
    const Copy* copy = find(path);
    if (!copy || !copy->trusted || !now.known || !(now == copy->status)) return nullptr;
    return &copy->bytes;
}

void KeptPatchFiles::keep(const std::string& path, const FileStatus& status, std::int64_t readStart,
                          const Bytes& bytes) {
    Copy* copy = find(path);
    if (!copy) copy = &copies_.emplace_back();
    copy->path = path;
    copy->status = status;
    // A stamp later than the read's start, or within the window before it:
    // the file may change again and keep that stamp.
    const std::int64_t latest = std::max(status.modified, status.changed);
    copy->trusted = status.known && readStart - latest >= racyWindow;
    copy->bytes = bytes;
}

void KeptPatchFiles::forget(const std::string& path) {
    std::erase_if(copies_, [&path](const Copy& copy) { return copy.path == path; });
}

KeptPatchFiles::Copy* KeptPatchFiles::find(const std::string& path) {
    for (Copy& copy : copies_)
        if (copy.path == path) return &copy;
    return nullptr;
}

const KeptPatchFiles::Copy* KeptPatchFiles::find(const std::string& path) const {
    for (const Copy& copy : copies_)
        if (copy.path == path) return &copy;
    return nullptr;
}

}  // namespace vpatcher
