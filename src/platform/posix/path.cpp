/*
 * Makes paths absolute by their text, asking the system only for the working directory, and
 * changes that directory. A relative path is joined to the working directory of the moment, so its
 * absolute form must be taken before changeDirectory if it is to keep naming the same place.
 */
#include "platform/os_path.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace vpatcher {

namespace os {

namespace {

bool workingDirectory(std::string& directory) {
    std::vector<char> buffer(256);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) {
            directory = buffer.data();
            // Linux can answer with a name that begins "(unreachable)" when the directory lies
            // outside the process's root; nothing can be joined to that.
            return directory.size() > 0 && directory[0] == '/';
        }
        // Only ERANGE asks for more room. The buffer doubles from 256 bytes, and the last try is
        // made with 32 MiB.
        if (errno != ERANGE || buffer.size() > (std::size_t{1} << 24)) return false;
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

char pathSeparator() { return '/'; }

std::string_view pathSeparators() { return "/"; }

std::size_t drivePrefixLength(std::string_view) { return 0; }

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
            // At the root ".." has nothing to drop and stays there: "/a/./b//../../../c" becomes
            // "/c".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    absolute.clear();
    for (const std::string& part : parts) absolute += "/" + part;
    // With no parts left, as for "/" or "/a/..", the path is the root itself.
    if (absolute.empty()) absolute.push_back('/');
    return true;
}

bool changeDirectory(const std::string& path, ErrorCode& error) {
    if (::chdir(path.c_str()) == 0) return true;
    error = static_cast<ErrorCode>(errno);
    return false;
}

DirectoryError directoryErrorOf(ErrorCode error) {
    static constexpr ErrorMeaning<DirectoryError> meanings[] = {
        {ENOENT, DirectoryError::NoSuchDirectory},  {ENOTDIR, DirectoryError::NotADirectory},
        {EACCES, DirectoryError::PermissionDenied}, {EPERM, DirectoryError::PermissionDenied},
    };
    return meaningOf(meanings, error, DirectoryError::Other);
}

}  // namespace os

}  // namespace vpatcher
