#include "platform/dir_search.h"

#include "platform/path.h"
#include "platform/wildcard.h"

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace vpatcher {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool isOrdinaryFile(const std::string& path) {
    struct ::stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::vector<std::string> findFiles(const std::string& mask) {
    std::vector<std::string> names;
    std::string native = nativePath(mask);
    std::size_t split = directoryPartLength(native);
    std::string directory = native.substr(0, split);
    std::string pattern = native.substr(split);
    // The directory part is literal; wildcards there name no directory.
    if (pattern.empty() || hasWildcard(directory)) return names;

    std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.empty() ? "." : directory.c_str()));
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        std::string name = entry->d_name;
        // Names beginning with "." are this platform's hidden files.
        if (name.empty() || name[0] == '.') continue;
        if (!matchWildcard(pattern, name)) continue;
        if (!isOrdinaryFile(directory + name)) continue;
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return compareNames(a, b); });
    return names;
}

}  // namespace vpatcher
