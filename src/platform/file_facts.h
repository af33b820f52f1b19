// What the file classes and the system's file operations tell each other
// about a file: its identity, why it did not open, whether its storage could
// be reserved.
#pragma once

#include <cstdint>

namespace vpatcher {

// Why a file did not open, as far as the system tells.
enum class OpenFailure {
    None,              // it opened, or no open was tried
    Missing,           // no such file, or a folder on its path is missing
    IsDirectory,
    NotRegular,        // a device, FIFO, socket or the like
    PermissionDenied,
    InUse,             // another program holds it and shares no such access (Windows)
    Other,             // in the system's own words: openFailureText()
};

// What makes a file the very file it is, whichever path leads to it: device
// and inode number on POSIX, volume serial number and file index on Windows.
// Two open files with equal known identities are one and the same file.
struct FileIdentity {
    bool known = false;
    std::uint64_t volume = 0;
    std::uint64_t file = 0;

    bool sameFileAs(const FileIdentity& other) const {
        return known && other.known && volume == other.volume && file == other.file;
    }
};

// Whether storage for a range of a file is allocated before it is written
// over: NotSupported where the file system or the platform has no such
// reservation, NoSpace for every other failure.
enum class Reservation { Reserved, NotSupported, NoSpace };

}  // namespace vpatcher
