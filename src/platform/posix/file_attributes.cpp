#include "platform/file_attributes.h"

#include "platform/fault_injection.h"
#include "platform/system_reason.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace vpatcher {

bool WriteAccess::grant(InputFile& file, const std::string& path) {
    int fd = static_cast<int>(file.handle_);
    struct ::stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0) return false;
    mode_t mode = info.st_mode & 07777;
    bool changed = false;
    if (!faultAt(FaultPoint::MakeWritable)) {
        // Only the owner's write bit is added: a mask of the permission bits
        // alone would drop setuid, setgid and sticky.
        changed = (mode & S_IWUSR) != 0 || ::fchmod(fd, mode | S_IWUSR) == 0;
        if (changed && (mode & S_IWUSR) == 0) {
            changed_ = true;
            before_ = static_cast<std::uint32_t>(mode);
        }
    }
    modeBefore_ = static_cast<std::uint32_t>(mode);
    modeAfter_ = static_cast<std::uint32_t>(changed_ ? mode | S_IWUSR : mode);
    // A file we may write anyway (group or other write bit, or root) needs
    // no change to be patched.
    return changed || ::access(path.c_str(), W_OK) == 0;
}

bool mayBeMadeWritable(InputFile& file, const std::string& path, std::string& why) {
    int fd = static_cast<int>(file.handle_);
    struct ::stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        why = "its status cannot be read";
        return false;
    }
    if (faultAt(FaultPoint::DenyReadOnly) && (info.st_mode & S_IWUSR) == 0) {
        why = "permission denied";
        return false;
    }
    if (::access(path.c_str(), W_OK) == 0) return true;
    const int error = errno;
    // The owner may add its write bit, which is all that grant does.
    if (error == EACCES && info.st_uid == ::geteuid()) return true;
    why = error == EROFS ? "read-only file system" : error == EACCES ? "permission denied" : inSentence(std::strerror(error));
    return false;
}

bool restorePermissionBits(InputFile& file, const std::string&, std::uint32_t bits) {
    int fd = static_cast<int>(file.handle_);
    struct ::stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0) return false;
    if ((info.st_mode & 07777) == bits) return true;
    return ::fchmod(fd, static_cast<mode_t>(bits & 07777)) == 0;
}

void WriteAccess::revoke(InputFile& file, const std::string&) {
    int fd = static_cast<int>(file.handle_);
    if (changed_ && fd >= 0) ::fchmod(fd, static_cast<mode_t>(before_));
    changed_ = false;
}

}  // namespace vpatcher
