#include "platform/dir_search.h"

#include "platform/fault_injection.h"
#include "platform/path.h"
#include "platform/system_reason.h"
#include "platform/wildcard.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace vpatcher {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// A directory that is not there, or a name that cannot be one, holds no
// files. A link to itself is there, but opens as no directory.
bool noDirectory(int error) { return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG; }

// An entry gone since the listing named it, or a link to nowhere or to
// itself, is no file.
bool noEntry(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

// 0 when the path is an ordinary file, -1 when it is something else or
// nothing, or why it cannot be looked at (no search permission on its
// directory, say).
int ordinaryFileCheck(const std::string& path) {
    struct ::stat info;
    if (::stat(path.c_str(), &info) == 0) return S_ISREG(info.st_mode) ? 0 : -1;
    return noEntry(errno) ? -1 : errno;
}

FileSearch failedSearch(int error) {
    FileSearch search;
    search.listed = false;
    search.reason = inSentence(std::strerror(error));
    return search;
}

}  // namespace

FileSearch findFiles(const std::string& mask) {
    FileSearch search;
    std::string native = nativePath(mask);
    std::size_t split = directoryPartLength(native);
    std::string directory = native.substr(0, split);
    std::string pattern = native.substr(split);
    // The directory part is literal; wildcards there name no directory.
    if (pattern.empty() || hasWildcard(directory)) return search;

    std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.empty() ? "." : directory.c_str()));
    if (!dir) return noDirectory(errno) ? search : failedSearch(errno);
    for (bool first = true;; first = false) {
        // readdir tells its end from its failure by errno alone.
        errno = 0;
        if (!first && faultAt(FaultPoint::DirectoryRead)) errno = EIO;
        const dirent* entry = errno == 0 ? ::readdir(dir.get()) : nullptr;
        if (!entry) {
            if (errno != 0) return failedSearch(errno);
            break;
        }
        std::string name = entry->d_name;
        // Names beginning with "." are this platform's hidden files.
        if (name.empty() || name[0] == '.') continue;
        if (!matchWildcard(pattern, name)) continue;
        // What cannot be looked at leaves the folder's contents unknown.
        const int check = ordinaryFileCheck(directory + name);
        if (check > 0) return failedSearch(check);
        if (check < 0) continue;
        search.names.push_back(std::move(name));
    }
    std::sort(search.names.begin(), search.names.end(),
              [](const std::string& a, const std::string& b) { return compareNames(a, b); });
    return search;
}

}  // namespace vpatcher
