// The file calls that only Linux has; posix/fallbacks.cpp stands in for
// them elsewhere.
#include "platform/os_file.h"
#include "platform/posix/file_handle.h"
#include "platform/posix/rename_no_replace.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>

namespace vpatcher {

namespace posix {

NoReplaceRename renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return NoReplaceRename::Moved;
    if (errno == EEXIST) return NoReplaceRename::Taken;
    // A file system without an exclusive rename.
    if (errno == EINVAL || errno == ENOSYS) return NoReplaceRename::Unsupported;
    return NoReplaceRename::Failed;
}

}  // namespace posix

namespace os {

// posix_fallocate would grow a file that was cut short meanwhile; Linux can
// reserve without that.
Reservation reserve(Handle handle, std::int64_t offset, std::size_t count) {
    int result;
    do {
        result = ::fallocate(posix::fdOf(handle), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                             static_cast<off_t>(count));
    } while (result != 0 && errno == EINTR);
    if (result == 0) return Reservation::Reserved;
    if (errno == EOPNOTSUPP || errno == ENOTSUP || errno == EINVAL || errno == ENOSYS)
        return Reservation::NotSupported;
    return Reservation::NoSpace;
}

}  // namespace os

}  // namespace vpatcher
