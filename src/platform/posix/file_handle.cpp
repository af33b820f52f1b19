#include "platform/posix/file_handle.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vpatcher {

namespace posix {

int openRegular(const std::string& path, int accessFlags, struct ::stat* info) {
    int fd;
    do {
        fd = ::open(path.c_str(), accessFlags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct ::stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        closeQuietly(fd);
        return -1;
    }
    if (info) *info = status;
    // O_NONBLOCK keeps the open from waiting for a FIFO's writer. On a
    // regular file it changes nothing for reads, which never wait for
    // data, so a file opened for reading keeps it; one opened for writing
    // drops it, so that no file system can turn a write into a refusal.
    if ((accessFlags & O_ACCMODE) != O_RDONLY) {
        int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            closeQuietly(fd);
            return -1;
        }
    }
    return fd;
}

void closeQuietly(int fd) {
    if (fd >= 0) ::close(fd);
}

}  // namespace posix

}  // namespace vpatcher
