/*
 * Takes a file's identity, size and times by name, and reads the real-time clock in the same
 * nanoseconds, so that the two can be compared.
 */
#include "platform/os_environment.h"

#include <sys/stat.h>
#include <time.h>

namespace vpatcher {

namespace os {

namespace {

// 2 s and 5 ns give 2000000005. Widening before the multiplication keeps a 32-bit time_t from
// overflowing.
std::int64_t nanoseconds(const struct ::timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + static_cast<std::int64_t>(time.tv_nsec);
}

}  // namespace

FileStatus fileStatus(const std::string& path) {
    struct ::stat info;
    // stat follows links, so the status is the target's; the reason for a failure is not passed
    // on.
    if (::stat(path.c_str(), &info) != 0) return FileStatus{};
    FileStatus status;
    status.known = true;
    status.volume = static_cast<std::uint64_t>(info.st_dev);
    status.file = static_cast<std::uint64_t>(info.st_ino);
    status.kind = static_cast<std::uint64_t>(info.st_mode);
    status.size = static_cast<std::int64_t>(info.st_size);
    status.modified = nanoseconds(info.st_mtim);
    status.changed = nanoseconds(info.st_ctim);
    return status;
}

std::int64_t fileClockNow() {
    struct ::timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

}  // namespace os

}  // namespace vpatcher
