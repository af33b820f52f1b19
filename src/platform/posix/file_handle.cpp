#include "platform/posix/file_handle.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace posix {

int openRegular(const std::string& path, int accessFlags) {
    int fd;
    do {
        fd = ::open(path.c_str(), accessFlags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        closeQuietly(fd);
        return -1;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        closeQuietly(fd);
        return -1;
    }
    return fd;
}

void closeQuietly(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace posix
