// What a name's status tells of the file it leads to, without opening it:
// enough to see that a copy read earlier still holds what the file holds.
#pragma once

#include <cstdint>
#include <string>

namespace vpatcher {

struct FileStatus {
    bool known = false;       // false: the name could not be looked at
    std::uint64_t volume = 0; // 0 where the system tells it only through an open
    std::uint64_t file = 0;
    std::uint64_t kind = 0;   // the type and permission bits, or the attributes
    std::int64_t size = -1;
    // Nanoseconds on the clock of fileClockNow: the last change of the
    // bytes, and the last change of the bytes or the status.
    std::int64_t modified = 0;
    std::int64_t changed = 0;

    bool operator==(const FileStatus&) const = default;
};

// Follows links, as an open does.
FileStatus fileStatus(const std::string& path);

// The time, on the clock the system stamps files with.
std::int64_t fileClockNow();

}  // namespace vpatcher
