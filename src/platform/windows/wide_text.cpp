#include "platform/windows/wide_text.h"

#include <climits>
#include <windows.h>

namespace vpatcher {

namespace windows {

namespace {

UINT codePageOf(TextEncoding encoding) { return encoding == TextEncoding::Utf8 ? CP_UTF8 : CP_ACP; }

}  // namespace

TextEncoding encodingOf(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > INT_MAX) return TextEncoding::Utf8;
    int size = static_cast<int>(bytes.size());
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0) > 0
               ? TextEncoding::Utf8
               : TextEncoding::Ansi;
}

std::wstring toWide(std::string_view bytes, TextEncoding encoding) {
    if (bytes.empty() || bytes.size() > INT_MAX) return std::wstring();
    UINT codePage = codePageOf(encoding);
    int size = static_cast<int>(bytes.size());
    int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), length);
    return wide;
}

std::wstring widePath(std::string_view bytes) { return toWide(bytes, encodingOf(bytes)); }

bool fromWide(std::wstring_view wide, TextEncoding encoding, std::string* bytes) {
    bytes->clear();
    if (wide.empty()) return true;
    if (wide.size() > INT_MAX) return false;
    int size = static_cast<int>(wide.size());
    UINT codePage = codePageOf(encoding);
    // UTF-8 refuses lone surrogates; the ANSI code page reports characters
    // it had to replace.
    DWORD flags = encoding == TextEncoding::Utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL replaced = FALSE;
    BOOL* replacedFlag = encoding == TextEncoding::Utf8 ? nullptr : &replaced;
    int length = WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, replacedFlag);
    if (length <= 0 || replaced) return false;
    bytes->resize(static_cast<std::size_t>(length));
    WideCharToMultiByte(codePage, flags, wide.data(), size, bytes->data(), length, nullptr, nullptr);
    return true;
}

std::string systemText(unsigned long error) {
    char* text = nullptr;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result;
    if (length != 0 && text) result.assign(text, length);
    if (text) LocalFree(text);
    while (!result.empty() && (result.back() == '\r' || result.back() == '\n' || result.back() == ' ' ||
                               result.back() == '.'))
        result.pop_back();
    return result;
}

}  // namespace windows

}  // namespace vpatcher
