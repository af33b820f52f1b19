// The system's side of paths and the working directory, under the rules of
// path.h: one implementation for each platform.
#pragma once

#include "platform/os_file.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vpatcher {

namespace os {

// The separator this system writes, and every one it reads ("/" on POSIX,
// where "\\" is part of a name; "\\" and "/" on Windows).
char pathSeparator();
std::string_view pathSeparators();
// The length of a drive prefix such as "C:" at the start of a path, where
// the system has drives; 0 otherwise.
std::size_t drivePrefixLength(std::string_view path);

// The path made absolute without following links, as the system forms it;
// false when the working directory cannot be found or the name has no exact
// form.
bool absolutePath(const std::string& path, std::string& absolute);

// False with the system's error.
bool changeDirectory(const std::string& path, ErrorCode& error);
enum class DirectoryError { NoSuchDirectory, NotADirectory, PermissionDenied, Other };
// What the error of a change of directory says.
DirectoryError directoryErrorOf(ErrorCode error);

}  // namespace os

}  // namespace vpatcher
