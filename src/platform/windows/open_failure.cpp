// What tells why a file did not open.
#include "platform/os_file.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

namespace vpatcher {

namespace os {

// Opened for no access at all: a folder and a device open too.
NameProbe probeName(const std::string& path) {
    NameProbe probe;
    const std::wstring wide = windows::widePath(path);
    if (wide.empty()) {
        probe.error = ERROR_PATH_NOT_FOUND;  // an empty name names no file
        return probe;
    }
    HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        probe.error = GetLastError();
        return probe;
    }
    BY_HANDLE_FILE_INFORMATION info;
    probe.seen = true;
    probe.directory =
        GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    probe.regular = !probe.directory && GetFileType(handle) == FILE_TYPE_DISK;
    CloseHandle(handle);
    return probe;
}

OpenFailure openFailureOf(ErrorCode error) {
    static constexpr ErrorMeaning<OpenFailure> meanings[] = {
        {ERROR_FILE_NOT_FOUND, OpenFailure::Missing},    {ERROR_PATH_NOT_FOUND, OpenFailure::Missing},
        {ERROR_ACCESS_DENIED, OpenFailure::PermissionDenied}, {ERROR_SHARING_VIOLATION, OpenFailure::InUse},
        {ERROR_LOCK_VIOLATION, OpenFailure::InUse},
    };
    return meaningOf(meanings, error, OpenFailure::Other);
}

}  // namespace os

}  // namespace vpatcher
