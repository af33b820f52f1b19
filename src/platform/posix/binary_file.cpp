#include "platform/binary_file.h"

#include "platform/fault_injection.h"
#include "platform/posix/file_handle.h"

#include <cerrno>
#include <fcntl.h>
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

bool writeAll(int fd, const unsigned char* buffer, std::size_t count) {
    while (count > 0) {
        ssize_t written = ::write(fd, buffer, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        buffer += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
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
        // Lets the first 64 KiB through, so that a failure in the middle of
        // a scan can be shown.
        off_t here = ::lseek(fdOf(handle_), 0, SEEK_CUR);
        if (here >= 65536) {
            failed_ = true;
            return 0;
        }
        if (static_cast<std::size_t>(65536 - here) < count) count = static_cast<std::size_t>(65536 - here);
    }
    return readFully(fdOf(handle_), buffer, count, &ended_, &failed_);
}

int InputFile::readByte() {
    unsigned char byte;
    return read(&byte, 1) == 1 ? byte : -1;
}

void InputFile::clearState() { ended_ = failed_ = false; }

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

bool ReadWriteFile::write(const unsigned char* buffer, std::size_t count) {
    if (handle_ < 0 || faultAt(FaultPoint::Write)) return false;
    if (faultAt(FaultPoint::SlowWrite) && count > 1) {
        // Leaves time for a test to interrupt the program mid-block.
        std::size_t half = count / 2;
        if (!writeAll(fdOf(handle_), buffer, half)) return false;
        struct timespec pause = {1, 0};
        while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
        buffer += half;
        count -= half;
    }
    return writeAll(fdOf(handle_), buffer, count);
}

bool ReadWriteFile::sync() {
    if (handle_ < 0 || faultAt(FaultPoint::Sync)) return false;
    return ::fsync(fdOf(handle_)) == 0;
}

bool ReadWriteFile::close() {
    if (handle_ < 0) return true;
    int fd = fdOf(handle_);
    handle_ = -1;
    bool closed = ::close(fd) == 0;
    return closed && !faultAt(FaultPoint::Close);
}
