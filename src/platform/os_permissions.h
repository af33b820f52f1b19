// The system's side of a file's permissions, under the rules of
// file_attributes.h: one implementation for each platform.
#pragma once

#include "platform/os_file.h"

#include <cstdint>
#include <string>

namespace vpatcher {

namespace os {

// A file's permissions as the system keeps them (POSIX: the mode's 07777
// bits; Windows: the attributes), and the bits the change record gives for
// them (POSIX: the same; Windows: 0444 for a read-only file, else 0666).
struct Permissions {
    std::uint32_t stored = 0;
    std::uint32_t bits = 0;
};
constexpr std::uint32_t ownerWriteBit = 0200;

// False when the system cannot tell them.
bool permissions(Handle file, Permissions& now);
// The stored form that gives the file these bits and keeps the rest (on
// Windows only the read-only attribute follows them), and the bits of one.
std::uint32_t storedWithBits(std::uint32_t stored, std::uint32_t bits);
std::uint32_t bitsOf(std::uint32_t stored);
// Gives the open file exactly this stored form: through the handle, or by
// path where the platform can change the file only by its name.
bool setPermissions(Handle file, const std::string& path, std::uint32_t stored);
// Whether this user may write the file without any change (POSIX: a group
// or other write bit, or root; never on Windows, where the read-only
// attribute keeps everyone out).
bool writableAnyway(const std::string& path);

enum class WriteRight { Given, Denied, ReadOnlyFileSystem, Other };
// Whether this user may write the file or change its permissions so that
// he may; for Other, why in the system's words.
WriteRight mayMakeWritable(Handle file, const std::string& path, const Permissions& now, std::string& why);
// Why the permissions are not known, in a few words.
std::string unreadablePermissions();

}  // namespace os

}  // namespace vpatcher
