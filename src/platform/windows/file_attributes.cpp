#include "platform/file_attributes.h"

#include "platform/fault_injection.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

namespace vpatcher {

namespace {

// The attributes a program may set; the others (directory, compressed,
// encrypted, sparse, reparse point) are the file system's own.
constexpr DWORD settableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Sets the settable attributes of the open file to exactly these: through
// its handle where it carries the right to (InputFile::openToMakeWritable),
// else by name, which the caller does right after checking the file it names.
bool setAttributes(HANDLE file, const std::string& path, DWORD attributes) {
    DWORD wanted = attributes & settableAttributes;
    if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
    FILE_BASIC_INFO info = {};  // times of zero stay as they are
    info.FileAttributes = wanted;
    if (SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info)) return true;
    std::wstring wide = windows::widePath(path);
    return !wide.empty() && SetFileAttributesW(wide.c_str(), wanted) != 0;
}

}  // namespace

bool WriteAccess::grant(InputFile& file, const std::string& path) {
    HANDLE handle = reinterpret_cast<HANDLE>(file.handle_);
    BY_HANDLE_FILE_INFORMATION info;
    if (file.handle_ == -1 || !GetFileInformationByHandle(handle, &info)) return false;
    DWORD attributes = info.dwFileAttributes;
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    modeBefore_ = modeAfter_ = readOnly ? 0444 : 0666;
    // A file without the attribute needs no change to be patched.
    if (!readOnly) return true;
    if (faultAt(FaultPoint::MakeWritable) ||
        !setAttributes(handle, path, attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)))
        return false;
    changed_ = true;
    before_ = attributes;
    modeAfter_ = 0666;
    return true;
}

bool mayBeMadeWritable(InputFile& file, const std::string& path, std::string& why) {
    HANDLE handle = reinterpret_cast<HANDLE>(file.handle_);
    BY_HANDLE_FILE_INFORMATION info;
    if (file.handle_ == -1 || !GetFileInformationByHandle(handle, &info)) {
        why = "its attributes cannot be read";
        return false;
    }
    const bool readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (faultAt(FaultPoint::DenyReadOnly) && readOnly) {
        why = "permission denied";
        return false;
    }
    // The right grant needs: to clear the attribute, or to write.
    const std::wstring wide = windows::widePath(path);
    HANDLE probe = wide.empty() ? INVALID_HANDLE_VALUE
                                : CreateFileW(wide.c_str(), readOnly ? FILE_WRITE_ATTRIBUTES : GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        why = GetLastError() == ERROR_ACCESS_DENIED ? "permission denied" : "it cannot be opened for writing";
        return false;
    }
    CloseHandle(probe);
    return true;
}

bool restorePermissionBits(InputFile& file, const std::string& path, std::uint32_t bits) {
    HANDLE handle = reinterpret_cast<HANDLE>(file.handle_);
    BY_HANDLE_FILE_INFORMATION info;
    if (file.handle_ == -1 || !GetFileInformationByHandle(handle, &info)) return false;
    const DWORD readOnly = (bits & 0222u) == 0 ? FILE_ATTRIBUTE_READONLY : 0;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == readOnly) return true;
    const DWORD others = info.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    return setAttributes(handle, path, others | readOnly);
}

void WriteAccess::revoke(InputFile& file, const std::string& path) {
    if (changed_ && file.handle_ != -1) setAttributes(reinterpret_cast<HANDLE>(file.handle_), path, before_);
    changed_ = false;
}

}  // namespace vpatcher
