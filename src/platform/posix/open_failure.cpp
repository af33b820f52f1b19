// What tells why a file did not open.
#include "platform/os_file.h"

#include <cerrno>
#include <sys/stat.h>

namespace vpatcher {

namespace os {

NameProbe probeName(const std::string& path) {
    NameProbe probe;
    struct ::stat info;
    // stat follows links: a link to a folder probes as a directory, and a link to nowhere ends
    // here with ENOENT.
    if (::stat(path.c_str(), &info) != 0) {
        probe.error = static_cast<ErrorCode>(errno);
        return probe;
    }
    probe.seen = true;
    // A FIFO or a device is seen, yet neither directory nor regular.
    probe.directory = S_ISDIR(info.st_mode);
    probe.regular = S_ISREG(info.st_mode);
    return probe;
}

OpenFailure openFailureOf(ErrorCode error) {
    static constexpr ErrorMeaning<OpenFailure> meanings[] = {
        {ENOENT, OpenFailure::Missing},          {ENOTDIR, OpenFailure::Missing},
        {EACCES, OpenFailure::PermissionDenied}, {EPERM, OpenFailure::PermissionDenied},
        {EISDIR, OpenFailure::IsDirectory},
    };
    // A code outside the table, such as EMFILE, counts as Other.
    return meaningOf(meanings, error, OpenFailure::Other);
}

}  // namespace os

}  // namespace vpatcher
