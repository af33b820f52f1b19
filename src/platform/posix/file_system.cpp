#include "platform/file_system.h"

#include "platform/posix/rename_no_replace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vpatcher {

namespace {

bool failed(std::string& reason) {
    reason = std::strerror(errno);
    return false;
}

}  // namespace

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

bool makeDirectory(const std::string& path, std::string& reason) {
    return ::mkdir(path.c_str(), 0755) == 0 || failed(reason);
}

bool makeDirectories(const std::string& path, std::string& reason) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (!folder.empty() && !isDirectory(folder) && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return failed(reason);
        if (slash == std::string::npos) return isDirectory(path) || failed(reason);
    }
}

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

bool removeFile(const std::string& path, std::string& reason) {
    return ::unlink(path.c_str()) == 0 || failed(reason);
}

bool removeDirectory(const std::string& path, std::string& reason) {
    return ::rmdir(path.c_str()) == 0 || failed(reason);
}

MoveResult moveFile(const std::string& from, const std::string& to, bool replace, std::string& reason) {
    if (replace) {
        if (::rename(from.c_str(), to.c_str()) == 0) return MoveResult::Moved;
        failed(reason);
        return MoveResult::Failed;
    }
    switch (posix::renameNoReplace(from, to)) {
    case posix::NoReplaceRename::Moved:
        return MoveResult::Moved;
    case posix::NoReplaceRename::Taken:
        return MoveResult::Taken;
    case posix::NoReplaceRename::Failed:
        failed(reason);
        return MoveResult::Failed;
    case posix::NoReplaceRename::Unsupported:
        break;
    }
    // A file system without an exclusive rename: a second link, which
    // cannot take an existing name either, then the temporary name goes.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return MoveResult::Taken;
        failed(reason);
        return MoveResult::Failed;
    }
    ::unlink(from.c_str());
    return MoveResult::Moved;
}

}  // namespace vpatcher
