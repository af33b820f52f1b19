#include "platform/binary_file.h"

#include "platform/fault_injection.h"
#include "platform/posix/file_handle.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

int fdOf(std::intptr_t handle) { return static_cast<int>(handle); }

// Reads until count bytes arrived, the file ended (returns with *ended set)
// or a failure (*failed set).
std::size_t readFully(int fd, unsigned char* buffer, std::size_t count, bool* ended, bool* failed) {
    std::size_t total = 0;
    while (total < count) {
        ssize_t got = ::read(fd, buffer + total, count - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *failed = true;
            break;
        }
        if (got == 0) {
            *ended = true;
            break;
        }
        total += static_cast<std::size_t>(got);
    }
    return total;
}

// Writes until count bytes are written or a write fails; returns how many
// were written.
std::size_t writeAll(int fd, const unsigned char* buffer, std::size_t count) {
    std::size_t total = 0;
    while (total < count) {
        ssize_t written = ::write(fd, buffer + total, count - total);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        total += static_cast<std::size_t>(written);
    }
    return total;
}

FileIdentity identityOf(int fd) {
    FileIdentity identity;
    struct stat info;
    if (fd >= 0 && ::fstat(fd, &info) == 0) {
        identity.known = true;
        identity.volume = static_cast<std::uint64_t>(info.st_dev);
        identity.file = static_cast<std::uint64_t>(info.st_ino);
    }
    return identity;
}

// Test builds: with "trace" armed, names a completed step of the write on
// standard error, so that a test sees their order among the program's output.
void trace(const char* line, std::size_t length) {
    if (!faultAt(FaultPoint::Trace)) return;
    while (::write(2, line, length) < 0 && errno == EINTR) {
    }
}


bool seekTo(int fd, std::int64_t offset) {
    return offset >= 0 && ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

}  // namespace

InputFile::~InputFile() { close(); }

bool InputFile::open(const std::string& path) {
    close();
    handle_ = posix::openRegular(path, O_RDONLY);
    noteOpenFailure(path);
    ended_ = failed_ = false;
    return handle_ >= 0;
}

// A descriptor open for reading can change the file's mode already.
bool InputFile::openToMakeWritable(const std::string& path) { return open(path); }

void InputFile::close() {
    posix::closeQuietly(fdOf(handle_));
    handle_ = -1;
}

bool InputFile::seek(std::int64_t offset) {
    if (handle_ < 0 || !seekTo(fdOf(handle_), offset)) {
        failed_ = true;
        return false;
    }
    ended_ = false;
    return true;
}

std::size_t InputFile::read(unsigned char* buffer, std::size_t count) {
    if (handle_ < 0 || failed_ || count == 0) return 0;
    if (faultAt(FaultPoint::InputRead)) {
        // Lets the first 64 KiB through, then fails as a bad sector would: a
        // read across that point delivers the bytes before it and fails.
        off_t here = ::lseek(fdOf(handle_), 0, SEEK_CUR);
        if (here >= 65536) {
            failed_ = true;
            return 0;
        }
        if (static_cast<std::size_t>(65536 - here) < count) {
            std::size_t got = readFully(fdOf(handle_), buffer, static_cast<std::size_t>(65536 - here), &ended_, &failed_);
            if (!ended_) failed_ = true;
            return got;
        }
    }
    return readFully(fdOf(handle_), buffer, count, &ended_, &failed_);
}

int InputFile::readByte() {
    unsigned char byte;
    return read(&byte, 1) == 1 ? byte : -1;
}

void InputFile::clearState() { ended_ = failed_ = false; }

FileIdentity InputFile::identity() const { return identityOf(fdOf(handle_)); }

ReadWriteFile::~ReadWriteFile() { close(); }

bool ReadWriteFile::open(const std::string& path) {
    close();
    if (faultAt(FaultPoint::ReadWriteOpen)) return false;
    handle_ = posix::openRegular(path, O_RDWR);
    return handle_ >= 0;
}

bool ReadWriteFile::seek(std::int64_t offset) {
    if (faultAt(FaultPoint::Seek)) return false;
    return handle_ >= 0 && seekTo(fdOf(handle_), offset);
}

std::size_t ReadWriteFile::read(unsigned char* buffer, std::size_t count) {
    if (handle_ < 0 || faultAt(FaultPoint::ReadWriteRead)) return 0;
    bool ended = false, failed = false;
    return readFully(fdOf(handle_), buffer, count, &ended, &failed);
}

std::size_t ReadWriteFile::write(const unsigned char* buffer, std::size_t count) {
    if (handle_ < 0 || faultAt(FaultPoint::Write)) return 0;
    std::size_t done = 0;
    bool shortWrite = faultOnceAt(FaultPoint::ShortWrite);
    if (shortWrite || (faultAt(FaultPoint::SlowWrite) && count > 1)) {
        std::size_t half = count / 2;
        done = writeAll(fdOf(handle_), buffer, half);
        // A short write: the first half reached the file, the rest fails.
        if (done < half || shortWrite) return done;
        // Leaves time for a test to interrupt the program mid-block.
        struct timespec pause = {1, 0};
        while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
    done += writeAll(fdOf(handle_), buffer + done, count - done);
    if (done == count) trace("trace: write\n", 13);
    return done;
}

ReadWriteFile::Reservation ReadWriteFile::reserve(std::int64_t offset, std::size_t count) {
    if (handle_ < 0 || offset < 0 || faultAt(FaultPoint::Reserve)) return Reservation::NoSpace;
    int result;
    do {
        result = ::posix_fallocate(fdOf(handle_), static_cast<off_t>(offset), static_cast<off_t>(count));
    } while (result == EINTR);
    if (result == 0) return Reservation::Reserved;
    if (result == EOPNOTSUPP || result == ENOTSUP || result == EINVAL || result == ENOSYS)
        return Reservation::NotSupported;
    return Reservation::NoSpace;
}

bool ReadWriteFile::sync() {
    if (handle_ < 0 || faultAt(FaultPoint::Sync)) return false;
    if (::fsync(fdOf(handle_)) != 0) return false;
    trace("trace: sync\n", 12);
    return true;
}

FileIdentity ReadWriteFile::identity() const {
    if (faultAt(FaultPoint::ReadWriteIdentity)) return FileIdentity{};
    return identityOf(fdOf(handle_));
}

bool ReadWriteFile::close() {
    if (handle_ < 0) return true;
    int fd = fdOf(handle_);
    handle_ = -1;
    bool closed = ::close(fd) == 0 && !faultAt(FaultPoint::Close);
    if (closed) trace("trace: close\n", 13);
    return closed;
}
