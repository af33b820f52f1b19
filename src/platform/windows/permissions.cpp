#include "platform/os_permissions.h"

#include "platform/windows/file_handle.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

namespace vpatcher {

namespace os {

using windows::handleOf;

namespace {

// The attributes a program may set; the others (directory, compressed,
// encrypted, sparse, reparse point) are the file system's own.
constexpr DWORD settableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

bool permissions(Handle file, Permissions& now) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handleOf(file), &info)) return false;
    now.stored = info.dwFileAttributes;
    now.bits = bitsOf(now.stored);
    return true;
}

// Only the read-only attribute follows the bits.
std::uint32_t storedWithBits(std::uint32_t stored, std::uint32_t bits) {
    const DWORD readOnly = (bits & 0222u) == 0 ? FILE_ATTRIBUTE_READONLY : 0;
    return (stored & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) | readOnly;
}

std::uint32_t bitsOf(std::uint32_t stored) { return (stored & FILE_ATTRIBUTE_READONLY) ? 0444u : 0666u; }

// Through the handle where it carries the right to (InputFile::openToMakeWritable),
// else by name, which the caller does right after checking the file it names.
bool setPermissions(Handle file, const std::string& path, std::uint32_t stored) {
    DWORD wanted = stored & settableAttributes;
    if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
    FILE_BASIC_INFO info = {};  // times of zero stay as they are
    info.FileAttributes = wanted;
    if (SetFileInformationByHandle(handleOf(file), FileBasicInfo, &info, sizeof info)) return true;
    std::wstring wide = windows::widePath(path);
    return !wide.empty() && SetFileAttributesW(wide.c_str(), wanted) != 0;
}

// The read-only attribute keeps every user out.
bool writableAnyway(const std::string&) { return false; }

// The right the change needs: to clear the attribute, or to write.
WriteRight mayMakeWritable(Handle, const std::string& path, const Permissions& now, std::string& why) {
    const bool readOnly = (now.bits & ownerWriteBit) == 0;
    const std::wstring wide = windows::widePath(path);
    HANDLE probe = wide.empty() ? INVALID_HANDLE_VALUE
                                : CreateFileW(wide.c_str(), readOnly ? FILE_WRITE_ATTRIBUTES : GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_ACCESS_DENIED) return WriteRight::Denied;
        why = "it cannot be opened for writing";
        return WriteRight::Other;
    }
    CloseHandle(probe);
    return WriteRight::Given;
}

std::string unreadablePermissions() { return "its attributes cannot be read"; }

}  // namespace os

}  // namespace vpatcher
