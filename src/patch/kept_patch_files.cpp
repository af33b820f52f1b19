/*
 * Keeps one copy per path with the status it was read under, and hands it out only while a fresh
 * status equals that one and the copy was old enough to trust. Lookups share next_, a moving start
 * position that keep, forget and indexOf all update.
 */
#include "patch/kept_patch_files.h"

#include <algorithm>

namespace vpatcher {

// The pointer leads into copies_, so a later keep or forget can invalidate it.
const Bytes* KeptPatchFiles::unchanged(const std::string& path, const FileStatus& now) const {
    const std::size_t index = indexOf(path);
    if (index == copies_.size()) return nullptr;
    const Copy& copy = copies_[index];
    if (!copy.trusted || !now.known || !(now == copy.status)) return nullptr;
    return &copy.bytes;
}

void KeptPatchFiles::keep(const std::string& path, const FileStatus& status, std::int64_t readStart,
                          const Bytes& bytes) {
    std::size_t index = indexOf(path);
    if (index == copies_.size()) copies_.emplace_back();
    Copy& copy = copies_[index];
    copy.path = path;
    copy.status = status;
    // A stamp later than the read's start, or within the window before it:
    // the file may change again and keep that stamp.
    const std::int64_t latest = std::max(status.modified, status.changed);
    // A read at 10 s trusts a stamp of 8 s but not one of 9 s; a stamp in the future gives a
    // negative difference and fails too.
    copy.trusted = status.known && readStart - latest >= racyWindow;
    copy.bytes = bytes;
    next_ = index + 1;
}

void KeptPatchFiles::forget(const std::string& path) {
    std::erase_if(copies_, [&path](const Copy& copy) { return copy.path == path; });
    next_ = 0;
}

std::size_t KeptPatchFiles::indexOf(const std::string& path) const {
    const std::size_t count = copies_.size();
    for (std::size_t step = 0; step < count; ++step) {
        const std::size_t index = (next_ + step) % count;
        if (copies_[index].path == path) {
            next_ = index + 1;
            return index;
        }
    }
    return count;
}

}  // namespace vpatcher
