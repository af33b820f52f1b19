#include "platform/os_folder.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

namespace vpatcher {

namespace os {

PathKind pathKind(const std::string& path) {
    std::wstring wide = windows::widePath(path);
    if (wide.empty()) return PathKind::Missing;
    DWORD attributes = GetFileAttributesW(wide.c_str());
    // A name that cannot be looked at holds nothing either; making a file
    // of it fails with the system's own reason.
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::Other;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Directory;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::Other;
    return PathKind::File;
}

bool isDirectory(const std::string& path) {
    std::wstring wide = windows::widePath(path);
    if (wide.empty()) return false;
    DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Its access rules are not read.
bool mayCreateIn(const std::string& folder) { return isDirectory(folder); }

bool makeFolder(const std::string& path, bool) {
    std::wstring wide = windows::widePath(path);
    return !wide.empty() && CreateDirectoryW(wide.c_str(), nullptr);
}

bool removeFile(const std::string& path) {
    std::wstring wide = windows::widePath(path);
    return !wide.empty() && DeleteFileW(wide.c_str());
}

bool removeFolder(const std::string& path) {
    std::wstring wide = windows::widePath(path);
    return !wide.empty() && RemoveDirectoryW(wide.c_str());
}

bool existsAlready(ErrorCode error) { return error == ERROR_ALREADY_EXISTS; }

// Past a drive ("C:\\") or share prefix the first separator has nothing to make.
std::size_t firstMakeableSeparator() { return 3; }

// NTFS journals its folders: a name made or removed is kept without a flush.
bool syncFolder(const std::string&) { return true; }

MoveResult moveFile(const std::string& from, const std::string& to, bool replace) {
    std::wstring source = windows::widePath(from), destination = windows::widePath(to);
    DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!source.empty() && !destination.empty() && MoveFileExW(source.c_str(), destination.c_str(), flags))
        return MoveResult::Moved;
    DWORD error = GetLastError();
    if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) return MoveResult::Taken;
    return MoveResult::Failed;
}

}  // namespace os

}  // namespace vpatcher
