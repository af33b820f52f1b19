// Why an input file did not open, told apart after the failed attempt.
#include "platform/binary_file.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace vpatcher {

void InputFile::noteOpenFailure(const std::string& path) {
    const int error = errno;  // of the attempt, before anything else can change it
    openFailureText_.clear();
    if (handle_ >= 0) {
        openFailure_ = OpenFailure::None;
        return;
    }
    // What the name stands for now tells most; a regular file that is there
    // failed for the reason the open gave.
    int cause = error;
    struct ::stat info;
    if (::stat(path.c_str(), &info) != 0) {
        cause = errno;
    } else if (S_ISDIR(info.st_mode)) {
        openFailure_ = OpenFailure::IsDirectory;
        return;
    } else if (!S_ISREG(info.st_mode)) {
        openFailure_ = OpenFailure::NotRegular;
        return;
    }
    switch (cause) {
    case ENOENT:
    case ENOTDIR:
        openFailure_ = OpenFailure::Missing;
        return;
    case EACCES:
    case EPERM:
        openFailure_ = OpenFailure::PermissionDenied;
        return;
    case EISDIR:
        openFailure_ = OpenFailure::IsDirectory;
        return;
    default:
        openFailure_ = OpenFailure::Other;
        if (cause != 0) openFailureText_ = std::strerror(cause);
        return;
    }
}

}  // namespace vpatcher
