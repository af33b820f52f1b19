#include "platform/os_folder.h"

#include "platform/posix/rename_no_replace.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vpatcher {

namespace os {

PathKind pathKind(const std::string& path) {
    struct ::stat info;
    // A name that cannot be looked at (too long, say) holds nothing either;
    // making a file of it fails with the system's own reason.
    if (::lstat(path.c_str(), &info) != 0) return PathKind::Missing;
    if (S_ISREG(info.st_mode)) return PathKind::File;
    if (S_ISDIR(info.st_mode)) return PathKind::Directory;
    return PathKind::Other;
}

bool isDirectory(const std::string& path) {
    struct ::stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool mayCreateIn(const std::string& folder) { return isDirectory(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0; }

bool makeFolder(const std::string& path, bool userOnly) { return ::mkdir(path.c_str(), userOnly ? 0700 : 0755) == 0; }

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool removeFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

bool existsAlready(ErrorCode error) { return error == EEXIST; }

std::size_t firstMakeableSeparator() { return 1; }

bool syncFolder(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    // Some file systems cannot flush a folder; they keep entries otherwise.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    ::close(fd);
    return synced;
}

MoveResult moveFile(const std::string& from, const std::string& to, bool replace) {
    if (replace) return ::rename(from.c_str(), to.c_str()) == 0 ? MoveResult::Moved : MoveResult::Failed;
    switch (posix::renameNoReplace(from, to)) {
    case posix::NoReplaceRename::Moved:
        return MoveResult::Moved;
    case posix::NoReplaceRename::Taken:
        return MoveResult::Taken;
    case posix::NoReplaceRename::Failed:
        return MoveResult::Failed;
    case posix::NoReplaceRename::Unsupported:
        break;
    }
    // Without an exclusive rename: a second link, which cannot take an
    // existing name either, then the temporary name goes.
    if (::link(from.c_str(), to.c_str()) != 0) return errno == EEXIST ? MoveResult::Taken : MoveResult::Failed;
    ::unlink(from.c_str());
    return MoveResult::Moved;
}

}  // namespace os

}  // namespace vpatcher
