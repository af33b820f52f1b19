#include "platform/append_file.h"

#include "platform/fault_injection.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vpatcher {

AppendFile::~AppendFile() { close(); }

bool AppendFile::open(const std::string& path) {
    close();
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct ::stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    handle_ = fd;
    return true;
}

namespace {

bool syncRetried(int fd) {
    int result;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

}  // namespace

bool AppendFile::appendLine(std::string_view line) {
    if (handle_ < 0 || faultAt(FaultPoint::LogWrite)) return false;
    const int fd = static_cast<int>(handle_);
    struct ::stat info;
    if (::fstat(fd, &info) != 0) return false;
    const off_t former = info.st_size;
    std::string text;
    if (former > 0) {
        // A line cut short by an earlier run, or a record written by hand,
        // keeps its end: the new line is never glued to it.
        char last = '\n';
        ssize_t got;
        do {
            got = ::pread(fd, &last, 1, former - 1);
        } while (got < 0 && errno == EINTR);
        if (got != 1) return false;
        if (last != '\n') text.push_back('\n');
    }
    text.append(line);
    // One write, so that the line is whole or absent, never in pieces that
    // another run could append between.
    const std::size_t wanted = faultAt(FaultPoint::LogShortWrite) ? text.size() / 2 : text.size();
    ssize_t written;
    do {
        written = ::write(fd, text.data(), wanted);
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(text.size()) && syncRetried(fd)) return true;
    // Half a line would make every later line unreadable: back to the former
    // length, durably.
    int cut;
    do {
        cut = ::ftruncate(fd, former);
    } while (cut != 0 && errno == EINTR);
    syncRetried(fd);
    return false;
}

void AppendFile::close() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

}  // namespace vpatcher
