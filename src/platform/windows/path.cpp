#include "platform/os_path.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

#include <vector>

namespace vpatcher {

namespace os {

namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

char pathSeparator() { return '\\'; }

std::string_view pathSeparators() { return "\\/"; }

std::size_t drivePrefixLength(std::string_view path) {
    return path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == ':' ? 2 : 0;
}

// As the system forms full paths.
bool absolutePath(const std::string& path, std::string& absolute) {
    const windows::TextEncoding encoding = windows::encodingOf(path);
    const std::wstring wide = windows::toWide(path, encoding);
    if (wide.empty()) return false;
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0) return false;
        if (length < buffer.size())
            return windows::fromWide(std::wstring_view(buffer.data(), length), encoding, &absolute);
        buffer.resize(length + 1);
    }
}

bool changeDirectory(const std::string& path, ErrorCode& error) {
    // Set by its plain name: in the extended form the current folder would
    // be kept as a literal root, which ".." in a relative name cannot leave.
    const std::wstring wide = windows::wideText(path);
    if (!wide.empty() && SetCurrentDirectoryW(wide.c_str())) return true;
    error = wide.empty() ? ERROR_PATH_NOT_FOUND : GetLastError();
    return false;
}

DirectoryError directoryErrorOf(ErrorCode error) {
    static constexpr ErrorMeaning<DirectoryError> meanings[] = {
        {ERROR_FILE_NOT_FOUND, DirectoryError::NoSuchDirectory},
        {ERROR_PATH_NOT_FOUND, DirectoryError::NoSuchDirectory},
        {ERROR_DIRECTORY, DirectoryError::NotADirectory},
        {ERROR_ACCESS_DENIED, DirectoryError::PermissionDenied},
    };
    return meaningOf(meanings, error, DirectoryError::Other);
}

}  // namespace os

}  // namespace vpatcher
