#include "platform/dir_search.h"

#include "platform/fault_injection.h"
#include "platform/path.h"
#include "platform/system_reason.h"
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

// A directory that is not there (or a name that cannot be one) holds no
// files, and so does one that holds nothing at all (a drive's root has no
// "." entry); any other failure leaves its contents unknown.
FileSearch failedSearch(DWORD error) {
    FileSearch search;
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_PATHNAME:
    case ERROR_BAD_NETPATH:
    case ERROR_FILENAME_EXCED_RANGE:
        return search;
    default:
        break;
    }
    search.listed = false;
    search.reason = inSentence(windows::systemText(error));
    if (search.reason.empty()) search.reason = "system error " + std::to_string(error);
    return search;
}

bool nextEntry(HANDLE listing, WIN32_FIND_DATAW* found) {
    if (faultAt(FaultPoint::DirectoryRead)) {
        SetLastError(ERROR_IO_DEVICE);
        return false;
    }
    return FindNextFileW(listing, found) != 0;
}

}  // namespace

FileSearch findFiles(const std::string& mask) {
    FileSearch search;
    std::vector<std::string>& names = search.names;
    std::string native = nativePath(mask);
    std::size_t split = directoryPartLength(native);
    std::string directory = native.substr(0, split);
    std::string pattern = native.substr(split);
    // The directory part is literal; wildcards there name no directory. The
    // "?" of a "\\?\" prefix is no wildcard.
    if (pattern.empty() || hasWildcard(std::string_view(directory).substr(windows::literalPrefixLength(directory))))
        return search;

    // Names found are given back in the mask's own encoding, so that the
    // mask's directory part and a found name make one consistent path.
    windows::TextEncoding encoding = windows::encodingOf(native);
    // Every name in the directory is listed and matched by our own rules
    // (the system's matching also looks at short 8.3 names and treats dots
    // its own way). Names and pattern are compared in UTF-8, as on every
    // platform.
    std::string utf8Pattern;
    if (!windows::fromWide(windows::toWide(pattern, encoding), windows::TextEncoding::Utf8, &utf8Pattern))
        return search;
    // The folder as files in it open: by its own name, however long.
    std::wstring wildcard =
        windows::extendedPath(directory.empty() ? std::wstring(L".") : windows::toWide(directory, encoding));
    if (wildcard.empty()) return search;
    if (wildcard.back() != L'\\') wildcard += L'\\';
    wildcard += L'*';

    WIN32_FIND_DATAW found;
    SearchHandle listing(FindFirstFileW(wildcard.c_str(), &found));
    if (listing.get() == INVALID_HANDLE_VALUE) return failedSearch(GetLastError());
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
    } while (nextEntry(listing.get(), &found));
    // The listing ends with "no more files", or fails midway.
    if (const DWORD error = GetLastError(); error != ERROR_NO_MORE_FILES) return failedSearch(error);
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return compareNames(a, b); });
    return search;
}

}  // namespace vpatcher
