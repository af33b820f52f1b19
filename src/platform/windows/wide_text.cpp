/*
 * Turns bytes into wide text and back, and brings paths into the "\\?\" form. widePath decodes the
 * bytes through wideText and passes the result to extendedPath, where absolute finds the root by
 * the kind of path and appendNames adds the remaining names one by one. Relative kinds first ask
 * the system for a folder and send that through absolute again. The functions that give text
 * report failure as an empty string, so callers test for emptiness before they add to a result.
 */
#include "platform/windows/wide_text.h"

#include <climits>
#include <windows.h>

namespace vpatcher {

namespace windows {

namespace {

UINT codePageOf(TextEncoding encoding) { return encoding == TextEncoding::Utf8 ? CP_UTF8 : CP_ACP; }

bool isAsciiLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool hasLiteralPrefix(std::wstring_view path) {
    return path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1]) && (path[2] == L'?' || path[2] == L'.') &&
           isSeparator(path[3]);
}

// A path in the extended form, and how much of it is its root, which ".."
// never climbs out of.
struct Extended {
    std::wstring path;
    // Counted in characters from the start of path, without a closing separator: 6 for "\\?\C:".
    std::size_t rootLength = 0;
};

// Appends the names of a relative path, each as it is but for "." and "..".
void appendNames(Extended& to, std::wstring_view relative) {
    // The loop also runs with start equal to the size, where substr is still valid and gives an
    // empty name. Empty names are skipped, so doubled and closing separators leave no trace in the
    // result.
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = start;
        while (end < relative.size() && !isSeparator(relative[end])) ++end;
        const std::wstring_view name = relative.substr(start, end - start);
        if (name == L"..") {
            // With the root "\\?\C:" (6) and the path "\\?\C:\a\b", the last separator is at 8, so
            // the path becomes "\\?\C:\a". At the bare root nothing is cut, and further ".." have
            // no effect.
            const std::size_t last = to.path.find_last_of(L'\\');
            if (to.path.size() > to.rootLength && last != std::wstring::npos && last >= to.rootLength)
                to.path.erase(last);
        } else if (!name.empty() && name != L".") {
            to.path += L'\\';
            to.path += name;
        }
        start = end + 1;
    }
}

std::wstring fullPathOf(const wchar_t* name) {
    // Asked with no buffer, the call gives the size with the closing null; when it succeeds with a
    // buffer, it gives the length without it.
    DWORD size = GetFullPathNameW(name, 0, nullptr, nullptr);
    if (size == 0) return std::wstring();
    std::wstring full(size, L'\0');
    size = GetFullPathNameW(name, size, full.data(), nullptr);
    // A result that is not smaller than the buffer means that the path grew between the two calls.
    // It then counts as a failure and gives an empty string, as 0 does.
    full.resize(size < full.size() ? size : 0);
    return full;
}

std::wstring currentFolder() {
    DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0) return std::wstring();
    std::wstring folder(size, L'\0');
    // Another thread can change the current folder after the size was asked for, so the same check
    // as in fullPathOf follows.
    size = GetCurrentDirectoryW(size, folder.data());
    folder.resize(size < folder.size() ? size : 0);
    return folder;
}

// base: the path is a folder that the system gave; it is absolute, or
// nothing comes of it.
Extended absolute(std::wstring_view path, bool base) {
    if (hasLiteralPrefix(path)) {
        // Taken as it is, but for "/", which separates folders everywhere here.
        std::wstring literal(path);
        for (wchar_t& c : literal)
            if (c == L'/') c = L'\\';
        // The whole path counts as root, and appendNames never sees it: "." and ".." in it stay as
        // names.
        return {literal, literal.size()};
    }
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        // \\server\share\...: the server and share are the root.
        std::size_t server = 2;
        while (server < path.size() && !isSeparator(path[server])) ++server;
        // Without a share, both indexes stop at the end of the path, and the substr calls below
        // still get a valid start.
        std::size_t share = server < path.size() ? server + 1 : server;
        while (share < path.size() && !isSeparator(path[share])) ++share;
        // For "\\srv\pub\a\..\..\b" the root becomes "\\?\UNC\srv\pub" with length 15. The first
        // ".." removes "a", the second stops at the root, and the result is "\\?\UNC\srv\pub\b".
        Extended unc{L"\\\\?\\UNC\\", 0};
        unc.path += path.substr(2, server - 2);
        if (server < path.size()) {
            unc.path += L'\\';
            unc.path += path.substr(server + 1, share - server - 1);
        }
        unc.rootLength = unc.path.size();
        appendNames(unc, path.substr(share));
        return unc;
    }
    if (path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == L':') {
        if (path.size() >= 3 && isSeparator(path[2])) {
            // 6 is the four characters of "\\?\" plus the letter and colon.
            Extended drive{L"\\\\?\\" + std::wstring(path.substr(0, 2)), 6};
            appendNames(drive, path.substr(3));
            return drive;
        }
        // The calls below pass base as true and are reached only with base false, so absolute
        // nests at most one level deep.
        if (base) return {};
        // "C:NAME": NAME in drive C's current folder.
        const wchar_t drive[] = {path[0], L':', L'\0'};
        // With "C:\work" as that folder, "C:x.bin" becomes "\\?\C:\work\x.bin". The root length is
        // still that of the drive, so ".." in the name can climb out of "work".
        Extended folder = absolute(fullPathOf(drive), true);
        if (!folder.path.empty()) appendNames(folder, path.substr(2));
        return folder;
    }
    if (base) return {};
    if (!path.empty() && isSeparator(path[0])) {
        // The root of the current drive.
        Extended root = absolute(fullPathOf(L"\\"), true);
        if (!root.path.empty()) appendNames(root, path.substr(1));
        return root;
    }
    Extended folder = absolute(currentFolder(), true);
    if (!folder.path.empty()) appendNames(folder, path);
    return folder;
}

}  // namespace

TextEncoding encodingOf(std::string_view bytes) {
    // Windows takes the size as an int. For both cases toWide gives an empty string, whichever
    // encoding is picked here.
    if (bytes.empty() || bytes.size() > INT_MAX) return TextEncoding::Utf8;
    int size = static_cast<int>(bytes.size());
    // The flag makes the call return 0 at the first invalid sequence; without it, invalid bytes
    // would be replaced and the text would pass as UTF-8.
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0) > 0
               ? TextEncoding::Utf8
               : TextEncoding::Ansi;
}

std::wstring toWide(std::string_view bytes, TextEncoding encoding) {
    if (bytes.empty() || bytes.size() > INT_MAX) return std::wstring();
    UINT codePage = codePageOf(encoding);
    int size = static_cast<int>(bytes.size());
    // The first call only measures. An explicit size is passed, so no closing null is counted and
    // the string gets exactly the converted characters.
    int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), length);
    return wide;
}

std::wstring wideText(std::string_view bytes) { return toWide(bytes, encodingOf(bytes)); }

std::wstring extendedPath(std::wstring_view path) {
    if (path.empty()) return std::wstring();
    Extended extended = absolute(path, false);
    // A drive's root folder is named with its "\\".
    if (!extended.path.empty() && extended.path.size() == extended.rootLength && extended.path.back() == L':')
        extended.path += L'\\';
    // path is a member of a local, which a plain return would copy.
    return std::move(extended.path);
}

std::wstring widePath(std::string_view bytes) {
    const std::wstring wide = wideText(bytes);
    return extendedPath(wide);
}

std::size_t literalPrefixLength(std::string_view path) {
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    return path.size() >= 4 && separator(path[0]) && separator(path[1]) && (path[2] == '?' || path[2] == '.') &&
                   separator(path[3])
               ? 4
               : 0;
}

// bytes is cleared first and filled only after the check for an exact form, so it is empty
// whenever the result is false.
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
    // For UTF-8 Windows demands a null pointer here and fails the call otherwise.
    BOOL* replacedFlag = encoding == TextEncoding::Utf8 ? nullptr : &replaced;
    int length = WideCharToMultiByte(codePage, flags, wide.data(), size, nullptr, 0, nullptr, replacedFlag);
    if (length <= 0 || replaced) return false;
    bytes->resize(static_cast<std::size_t>(length));
    WideCharToMultiByte(codePage, flags, wide.data(), size, bytes->data(), length, nullptr, nullptr);
    return true;
}

std::string systemText(unsigned long error) {
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system stores the address of its own buffer in text, hence the
    // cast, and LocalFree must release it. IGNORE_INSERTS keeps placeholders such as "%1" as they
    // are, since no arguments are passed for them.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result;
    if (length != 0 && text) result.assign(text, length);
    if (text) LocalFree(text);
    // "Access is denied.\r\n" becomes "Access is denied".
    while (!result.empty() && (result.back() == '\r' || result.back() == '\n' || result.back() == ' ' ||
                               result.back() == '.'))
        result.pop_back();
    return result;
}

}  // namespace windows

}  // namespace vpatcher
