#include "platform/path.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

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

namespace {

bool workingDirectory(std::string& directory) {
    std::vector<char> buffer(256);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) {
            directory = buffer.data();
            return directory.size() > 0 && directory[0] == '/';
        }
        if (errno != ERANGE || buffer.size() > (std::size_t{1} << 24)) return false;
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

bool absolutePath(const std::string& path, std::string& absolute) {
    std::string joined;
    if (path.empty() || path[0] != '/') {
        if (!workingDirectory(joined)) return false;
        joined += '/';
    }
    joined += path;
    // Lexically, as the path reads: a link among the folders is not
    // followed, so ".." after it goes back to the folder the link is in.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos) end = joined.size();
        const std::string part = joined.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    absolute.clear();
    for (const std::string& part : parts) absolute += "/" + part;
    if (absolute.empty()) absolute = "/";
    return true;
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
