#include "platform/os_permissions.h"

#include "platform/posix/file_handle.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace vpatcher {

namespace os {

bool permissions(Handle file, Permissions& now) {
    struct ::stat info;
    if (::fstat(posix::fdOf(file), &info) != 0) return false;
    now.stored = now.bits = static_cast<std::uint32_t>(info.st_mode & 07777);
    return true;
}

// setuid, setgid and sticky are bits of their own: a mask of the
// permission bits alone would drop them.
std::uint32_t storedWithBits(std::uint32_t, std::uint32_t bits) { return bits & 07777; }

std::uint32_t bitsOf(std::uint32_t stored) { return stored & 07777; }

bool setPermissions(Handle file, const std::string&, std::uint32_t stored) {
    return ::fchmod(posix::fdOf(file), static_cast<mode_t>(stored & 07777)) == 0;
}

// A group or other write bit, or root.
bool writableAnyway(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }

WriteRight mayMakeWritable(Handle file, const std::string& path, const Permissions&, std::string& why) {
    if (::access(path.c_str(), W_OK) == 0) return WriteRight::Given;
    const int error = errno;
    // The owner may add its write bit, which is all that the change does.
    struct ::stat info;
    if (error == EACCES && ::fstat(posix::fdOf(file), &info) == 0 && info.st_uid == ::geteuid())
        return WriteRight::Given;
    if (error == EROFS) return WriteRight::ReadOnlyFileSystem;
    if (error == EACCES) return WriteRight::Denied;
    why = std::strerror(error);
    return WriteRight::Other;
}

std::string unreadablePermissions() { return "its status cannot be read"; }

}  // namespace os

}  // namespace vpatcher
