#include "platform/dir_search.h"

#include "platform/path.h"
#include "platform/wildcard.h"
#include "platform/windows/wide_text.h"

#include <algorithm>
#include <windows.h>

namespace vpatcher {

namespace {

// Directories, hidden and system files are no targets; read-only and
// archive files are.
constexpr DWORD excludedAttributes =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;

class SearchHandle {
public:
    explicit SearchHandle(HANDLE handle) : handle_(handle) {}
    SearchHandle(const SearchHandle&) = delete;
    SearchHandle& operator=(const SearchHandle&) = delete;
    ~SearchHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
    }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

}  // namespace

std::vector<std::string> findFiles(const std::string& mask) {
    std::vector<std::string> names;
    std::string native = nativePath(mask);
    std::size_t split = directoryPartLength(native);
    std::string directory = native.substr(0, split);
    std::string pattern = native.substr(split);
    // The directory part is literal; wildcards there name no directory. The
    // "?" of a "\\?\" prefix is no wildcard.
    if (pattern.empty() || hasWildcard(std::string_view(directory).substr(windows::literalPrefixLength(directory))))
        return names;

    // Names found are given back in the mask's own encoding, so that the
    // mask's directory part and a found name make one consistent path.
    windows::TextEncoding encoding = windows::encodingOf(native);
    // Every name in the directory is listed and matched by our own rules
    // (the system's matching also looks at short 8.3 names and treats dots
    // its own way). Names and pattern are compared in UTF-8, as on every
    // platform.
    std::string utf8Pattern;
    if (!windows::fromWide(windows::toWide(pattern, encoding), windows::TextEncoding::Utf8, &utf8Pattern))
        return names;
    // The folder as files in it open: by its own name, however long.
    std::wstring search = windows::extendedPath(directory.empty() ? std::wstring(L".") : windows::toWide(directory, encoding));
    if (search.empty()) return names;
    if (search.back() != L'\\') search += L'\\';
    search += L'*';

    WIN32_FIND_DATAW found;
    SearchHandle listing(FindFirstFileW(search.c_str(), &found));
    if (listing.get() == INVALID_HANDLE_VALUE) return names;
    do {
        if ((found.dwFileAttributes & excludedAttributes) != 0) continue;
        // A separator in a name (only a foreign file system shows one) would
        // make the joined path name a file in another folder.
        if (std::wstring_view(found.cFileName).find_first_of(L"\\/") != std::wstring_view::npos) continue;
        std::string utf8Name;
        if (!windows::fromWide(found.cFileName, windows::TextEncoding::Utf8, &utf8Name)) continue;
        if (!matchWildcard(utf8Pattern, utf8Name)) continue;
        std::string name;
        // A name the mask's encoding cannot express could not be opened.
        if (!windows::fromWide(found.cFileName, encoding, &name)) continue;
        names.push_back(std::move(name));
    } while (FindNextFileW(listing.get(), &found));
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return compareNames(a, b); });
    return names;
}

}  // namespace vpatcher
