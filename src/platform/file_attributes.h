// Making a target writable before a block is installed in it.
#pragma once

#include "platform/binary_file.h"

#include <cstdint>
#include <string>

namespace vpatcher {

// Gives the running user write access to a target, and changes nothing else
// about it (POSIX: adds the owner's write bit, setuid, setgid and sticky bits
// kept; Windows: clears the read-only attribute, the others kept). The change
// goes through the file already open for reading (InputFile::openToMakeWritable),
// so that it reaches the very file that was checked, not whatever its path
// names by now.
class WriteAccess {
public:
    // Also succeeds when the change fails but the file is writable for the
    // running user all the same. path names the open file; it serves where
    // the platform can change the file only by its name.
    bool grant(InputFile& file, const std::string& path);
    // Puts back what grant changed, for a file that is then left unwritten.
    void revoke(InputFile& file, const std::string& path);
    // The permission bits grant found and those it left, as the change
    // record gives them (POSIX mode bits; on Windows 0444 for a read-only
    // file, else 0666).
    std::uint32_t modeBefore() const { return modeBefore_; }
    std::uint32_t modeAfter() const { return modeAfter_; }

private:
    bool changed_ = false;
    std::uint32_t before_ = 0;
    std::uint32_t modeBefore_ = 0;
    std::uint32_t modeAfter_ = 0;
};

// Whether WriteAccess::grant would give this user write access to the open
// file, asked before anything is changed: it may be written already, or this
// user may change its permission bits. False with why in a few words
// ("permission denied", "read-only file system").
bool mayBeMadeWritable(InputFile& file, const std::string& path, std::string& why);

// Gives the open file the permission bits it had before an installation
// (InputFile::permissionBits), through the file, as grant changed them; on
// Windows only the read-only attribute follows them.
bool restorePermissionBits(InputFile& file, const std::string& path, std::uint32_t bits);

}  // namespace vpatcher
