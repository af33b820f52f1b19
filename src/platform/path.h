// Paths as patch INI files write them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vpatcher {

// A path from the INI file as the operating system wants it: patch files
// written for DOS use "\" as a separator, which POSIX reads as "/".
std::string nativePath(std::string_view iniPath);

// Length of the directory part of a mask: up to and including its last "\"
// or "/", or, without one, a drive prefix such as "C:" where the platform has
// drives; 0 when there is neither.
std::size_t directoryPartLength(std::string_view mask);

// The folder that holds the file at a path in this system's form, up to
// and including its last separator ("/" on POSIX, where "\\" is part of a
// name; "\\", "/" or a drive on Windows); "." when the path has none.
std::string folderOf(const std::string& nativePath);

// path made absolute without following links: joined to the working
// directory when relative, then "." and ".." taken out as written (POSIX), or
// as the system forms full paths (Windows). False when the working directory
// cannot be found or the name has no exact form.
bool absolutePath(const std::string& path, std::string& absolute);

// Makes path the working directory, as a shell's cd does. False when it
// cannot, with why in a few words: "no such directory", "not a directory",
// "permission denied", or the system's own words.
bool changeDirectory(const std::string& path, std::string& why);

}  // namespace vpatcher
