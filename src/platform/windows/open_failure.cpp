// Why an input file did not open, told apart after the failed attempt.
#include "platform/binary_file.h"

#include "platform/windows/file_handle.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

namespace vpatcher {

void InputFile::noteOpenFailure(const std::string& path) {
    const DWORD error = GetLastError();  // of the attempt, before anything else can change it
    openFailureText_.clear();
    if (handle_ != -1) {
        openFailure_ = OpenFailure::None;
        return;
    }
    std::wstring wide = windows::widePath(path);
    if (wide.empty()) {
        openFailure_ = OpenFailure::Missing;  // an empty name names no file
        return;
    }
    // What the name stands for now tells most: opened for no access at all,
    // a folder and a device open too. A file that is there failed for the
    // reason the open gave.
    DWORD cause = error;
    HANDLE probe = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        cause = GetLastError();
    } else {
        BY_HANDLE_FILE_INFORMATION info;
        const bool folder =
            GetFileInformationByHandle(probe, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool disk = GetFileType(probe) == FILE_TYPE_DISK;
        CloseHandle(probe);
        if (folder) {
            openFailure_ = OpenFailure::IsDirectory;
            return;
        }
        if (!disk) {
            openFailure_ = OpenFailure::NotRegular;
            return;
        }
    }
    switch (cause) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        openFailure_ = OpenFailure::Missing;
        return;
    case ERROR_ACCESS_DENIED:
        openFailure_ = OpenFailure::PermissionDenied;
        return;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        openFailure_ = OpenFailure::InUse;
        return;
    default:
        openFailure_ = OpenFailure::Other;
        if (cause != ERROR_SUCCESS) openFailureText_ = windows::systemText(cause);
        return;
    }
}

}  // namespace vpatcher
