#include "platform/path.h"

#include "platform/os_path.h"

namespace vpatcher {

// The path rules, the same on every platform; which separators and drives
// there are, and what the system does with a path, are the platform's own.

std::string nativePath(std::string_view iniPath) {
    std::string path(iniPath);
    const char own = os::pathSeparator();
    for (char& c : path)
        if (c == '\\' || c == '/') c = own;
    return path;
}

// Both separators, on every platform: a patch file written for DOS uses "\".
std::size_t directoryPartLength(std::string_view mask) {
    const std::size_t separator = mask.find_last_of("/\\");
    if (separator != std::string_view::npos) return separator + 1;
    // "C:NAME" names NAME in drive C's current directory.
    return os::drivePrefixLength(mask);
}

std::string folderOf(const std::string& nativePath) {
    const std::size_t separator = nativePath.find_last_of(os::pathSeparators());
    const std::size_t length =
        separator != std::string::npos ? separator + 1 : os::drivePrefixLength(nativePath);
    return length == 0 ? std::string(".") : nativePath.substr(0, length);
}

bool absolutePath(const std::string& path, std::string& absolute) { return os::absolutePath(path, absolute); }

bool changeDirectory(const std::string& path, std::string& why) {
    os::ErrorCode error = 0;
    if (os::changeDirectory(path, error)) return true;
    switch (os::directoryErrorOf(error)) {
    case os::DirectoryError::NoSuchDirectory:
        why = "no such directory";
        break;
    case os::DirectoryError::NotADirectory:
        why = "not a directory";
        break;
    case os::DirectoryError::PermissionDenied:
        why = "permission denied";
        break;
    case os::DirectoryError::Other:
        why = os::errorText(error);
        break;
    }
    return false;
}

}  // namespace vpatcher
