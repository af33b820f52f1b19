#include "platform/path.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vpatcher {

std::string nativePath(std::string_view iniPath) {
    std::string path(iniPath);
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

std::size_t directoryPartLength(std::string_view mask) {
    std::size_t separator = mask.find_last_of("/\\");
    return separator == std::string_view::npos ? 0 : separator + 1;
}

std::string folderOf(const std::string& nativePath) {
    const std::size_t separator = nativePath.rfind('/');
    return separator == std::string::npos ? std::string(".") : nativePath.substr(0, separator + 1);
}

bool changeDirectory(const std::string& path, std::string& why) {
    if (::chdir(path.c_str()) == 0) return true;
    switch (errno) {
    case ENOENT:
        why = "no such directory";
        break;
    case ENOTDIR:
        why = "not a directory";
        break;
    case EACCES:
    case EPERM:
        why = "permission denied";
        break;
    default:
        why = std::strerror(errno);
        break;
    }
    return false;
}

}  // namespace vpatcher
