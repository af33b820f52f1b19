/*
 * Carries out file operations as POSIX system calls on a descriptor, which fdOf takes back out of
 * the Handle. Reads, writes, truncation, syncing and locking start again when a signal interrupts
 * them, so callers don't see EINTR from these. Partial transfers are passed on as they are, and
 * finishing them is the caller's part. Errors stay in errno, so lastError or lastErrorText must be
 * asked before another call overwrites it.
 */
#include "platform/os_file.h"

#include "platform/posix/file_handle.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vpatcher {

namespace os {

using posix::fdOf;

Handle openRegular(const std::string& path, Access access, FileFacts* facts) {
    struct ::stat info;
    const int fd = posix::openRegular(path, access == Access::ReadWrite ? O_RDWR : O_RDONLY, &info);
    // After a failed open facts keeps its defaults, size -1 and an unknown identity.
    if (fd >= 0 && facts) {
        facts->size = static_cast<std::int64_t>(info.st_size);
        facts->identity = {true, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    }
    return fd;
}

// A descriptor open for reading can change the file's mode already.
Handle openToChangeAttributes(const std::string&) { return noHandle; }

Handle createNew(const std::string& path) {
    int fd;
    do {
        // O_EXCL: a name that exists, a link included, is never opened.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? noHandle : fd;
}

Handle openAppending(const std::string& path) {
    int fd;
    do {
        // O_NONBLOCK keeps the open from waiting on a device before fstat can refuse it, and
        // O_NOCTTY keeps a terminal from becoming the controlling one.
        fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return noHandle;
    struct ::stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return noHandle;
    }
    return fd;
}

// POSIX has no sharing modes: another program never keeps a file from opening.
bool openFailedInUse() { return false; }

void closeQuietly(Handle handle) { posix::closeQuietly(fdOf(handle)); }

// Not repeated on EINTR: Linux has released the descriptor by then, and a second close could hit
// one that another thread has just been given.
bool close(Handle handle) { return ::close(fdOf(handle)) == 0; }

bool readSome(Handle handle, unsigned char* buffer, std::size_t count, std::size_t& got) {
    for (;;) {
        ssize_t result = ::read(fdOf(handle), buffer, count);
        if (result < 0 && errno == EINTR) continue;
        // With 10 bytes left and count 64, got is 10 and the next call gives 0, still returning
        // true; only the result tells the end from a failure.
        got = result > 0 ? static_cast<std::size_t>(result) : 0;
        return result >= 0;
    }
}

bool readSomeAt(Handle handle, std::int64_t offset, unsigned char* buffer, std::size_t count, std::size_t& got) {
    for (;;) {
        // pread leaves the file position alone, so these reads can be mixed with readSome.
        ssize_t result = ::pread(fdOf(handle), buffer, count, static_cast<off_t>(offset));
        if (result < 0 && errno == EINTR) continue;
        got = result > 0 ? static_cast<std::size_t>(result) : 0;
        return result >= 0;
    }
}

bool writeSome(Handle handle, const unsigned char* buffer, std::size_t count, std::size_t& written) {
    for (;;) {
        ssize_t result = ::write(fdOf(handle), buffer, count);
        if (result < 0 && errno == EINTR) continue;
        // A short write counts as success: if 1000 of 4096 bytes fit, written is 1000 and the
        // caller goes on from there.
        written = result > 0 ? static_cast<std::size_t>(result) : 0;
        return result >= 0;
    }
}

// O_APPEND: the end wherever it is by now.
bool writeAtEnd(Handle handle, std::int64_t, const unsigned char* buffer, std::size_t count, std::size_t& written) {
    return writeSome(handle, buffer, count, written);
}

bool seek(Handle handle, std::int64_t offset) {
    return ::lseek(fdOf(handle), static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

std::int64_t position(Handle handle) { return ::lseek(fdOf(handle), 0, SEEK_CUR); }

bool fileNumber(Handle handle, std::uint64_t& number) {
    struct ::stat info;
    if (::fstat(fdOf(handle), &info) != 0) return false;
    number = static_cast<std::uint64_t>(info.st_ino);
    return true;
}

FileIdentity identity(Handle handle) {
    FileIdentity identity;
    struct ::stat info;
    if (::fstat(fdOf(handle), &info) == 0) {
        // Set only once fstat has succeeded. Inode numbers repeat across file systems, so a file
        // is told by device and inode together.
        identity.known = true;
        identity.volume = static_cast<std::uint64_t>(info.st_dev);
        identity.file = static_cast<std::uint64_t>(info.st_ino);
    }
    return identity;
}

std::int64_t currentSize(Handle handle) {
    struct ::stat info;
    return ::fstat(fdOf(handle), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
}

bool truncate(Handle handle, std::int64_t size) {
    int result;
    do {
        result = ::ftruncate(fdOf(handle), static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

std::uint32_t permissionBits(Handle handle) {
    struct ::stat info;
    // The mask drops the file type: 0100644 becomes 0644.
    return ::fstat(fdOf(handle), &info) == 0 ? static_cast<std::uint32_t>(info.st_mode & 07777) : 0;
}

LockAttempt tryLockExclusive(Handle handle) {
    for (;;) {
        if (::flock(fdOf(handle), LOCK_EX | LOCK_NB) == 0) return LockAttempt::Locked;
        if (errno == EINTR) continue;
        // Busy means that another open file description holds the lock; other errors, such as a
        // file system without locks, count as Unsupported.
        return errno == EWOULDBLOCK || errno == EAGAIN ? LockAttempt::Busy : LockAttempt::Unsupported;
    }
}

bool sync(Handle handle) {
    int result;
    do {
        result = ::fsync(fdOf(handle));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

std::string lastErrorText() { return std::strerror(errno); }

ErrorCode lastError() { return static_cast<ErrorCode>(errno); }

void clearLastError() { errno = 0; }

std::string errorText(ErrorCode error) { return std::strerror(static_cast<int>(error)); }

ErrorCode ioError() { return EIO; }

}  // namespace os

}  // namespace vpatcher
