#include "platform/os_environment.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

namespace vpatcher {

namespace os {

std::optional<std::string> environmentValue(const char* name) {
    const std::wstring wideName = windows::toWide(name, windows::TextEncoding::Utf8);
    DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    size = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    value.resize(size);
    std::string bytes;
    // Names go to the file layer as UTF-8, which widePath reads back.
    if (!windows::fromWide(value, windows::TextEncoding::Utf8, &bytes)) return std::nullopt;
    return bytes;
}

std::optional<std::string> userStateFolder() { return environmentValue("LOCALAPPDATA"); }

}  // namespace os

}  // namespace vpatcher
