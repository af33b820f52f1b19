#include "platform/windows/file_handle.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

namespace vpatcher {

namespace windows {

std::intptr_t openRegular(const std::string& path, unsigned long access) {
    std::wstring wide = widePath(path);
    if (wide.empty()) return -1;
    // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open at all.
    // A handle that writes shares no writing: while a block is written, no
    // other program writes the file, and one that writes it already keeps
    // the open from succeeding.
    const DWORD sharing = (access & GENERIC_WRITE) ? FILE_SHARE_READ | FILE_SHARE_DELETE
                                                   : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE handle = CreateFileW(wide.c_str(), access, sharing,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    // Devices, consoles and pipes are no files.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return -1;
    }
    return reinterpret_cast<std::intptr_t>(handle);
}

void closeQuietly(std::intptr_t handle) {
    if (handle != -1) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace windows

}  // namespace vpatcher
