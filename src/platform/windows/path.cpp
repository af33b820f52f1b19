#include "platform/path.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

#include <vector>

namespace vpatcher {

namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string nativePath(std::string_view iniPath) {
    std::string path(iniPath);
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string folderOf(const std::string& nativePath) {
    const std::size_t length = directoryPartLength(nativePath);
    return length == 0 ? std::string(".") : nativePath.substr(0, length);
}

std::size_t directoryPartLength(std::string_view mask) {
    std::size_t separator = mask.find_last_of("/\\");
    if (separator != std::string_view::npos) return separator + 1;
    // "C:NAME" names NAME in drive C's current directory.
    if (mask.size() >= 2 && isAsciiLetter(mask[0]) && mask[1] == ':') return 2;
    return 0;
}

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

bool changeDirectory(const std::string& path, std::string& why) {
    // Set by its plain name: in the extended form the current folder would
    // be kept as a literal root, which ".." in a relative name cannot leave.
    const std::wstring wide = windows::wideText(path);
    if (!wide.empty() && SetCurrentDirectoryW(wide.c_str())) return true;
    const DWORD error = wide.empty() ? ERROR_PATH_NOT_FOUND : GetLastError();
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        why = "no such directory";
        break;
    case ERROR_DIRECTORY:
        why = "not a directory";
        break;
    case ERROR_ACCESS_DENIED:
        why = "permission denied";
        break;
    default:
        why = windows::systemText(error);
        break;
    }
    return false;
}

}  // namespace vpatcher
