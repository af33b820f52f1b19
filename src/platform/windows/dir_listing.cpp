#include "platform/os_dir.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

namespace vpatcher {

namespace os {

namespace {

// Directories, hidden and system files are no targets; read-only and
// archive files are.
constexpr DWORD excludedAttributes =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;

// The system's search gives the first entry as it opens.
struct Search {
    HANDLE handle = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW found;
    bool pending = true;  // found holds an entry not yet given
    windows::TextEncoding encoding = windows::TextEncoding::Utf8;
};

Search* searchOf(Listing listing) { return reinterpret_cast<Search*>(listing); }

windows::TextEncoding encodingOf(NameForm form) { return static_cast<windows::TextEncoding>(form.encoding); }

}  // namespace

NameForm nameFormOf(std::string_view mask) { return {static_cast<int>(windows::encodingOf(mask))}; }

// Every name in the folder is listed and matched by our own rules (the
// system's matching also looks at short 8.3 names and treats dots its own
// way), in UTF-8 as on every platform.
bool matchingForm(std::string_view pattern, NameForm form, std::string& matching) {
    return windows::fromWide(windows::toWide(pattern, encodingOf(form)), windows::TextEncoding::Utf8, &matching);
}

// The "?" of a "\\?\" prefix is no wildcard.
std::size_t literalPrefixLength(std::string_view folder) { return windows::literalPrefixLength(folder); }

// The folder as files in it open: by its own name, however long.
Listing openListing(const std::string& folder, NameForm form, ErrorCode& error) {
    std::wstring wildcard = windows::extendedPath(windows::toWide(folder, encodingOf(form)));
    if (wildcard.empty()) {
        error = ERROR_PATH_NOT_FOUND;
        return noListing;
    }
    if (wildcard.back() != L'\\') wildcard += L'\\';
    wildcard += L'*';
    Search* search = new Search;
    search->encoding = encodingOf(form);
    search->handle = FindFirstFileW(wildcard.c_str(), &search->found);
    if (search->handle == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        delete search;
        return noListing;
    }
    return reinterpret_cast<Listing>(search);
}

ListStep nextEntry(Listing listing, DirEntry& entry, ErrorCode& error) {
    Search& search = *searchOf(listing);
    if (!search.pending && !FindNextFileW(search.handle, &search.found)) {
        // The listing ends with "no more files", or fails midway.
        error = GetLastError();
        return error == ERROR_NO_MORE_FILES ? ListStep::End : ListStep::Failed;
    }
    search.pending = false;
    const WIN32_FIND_DATAW& found = search.found;
    entry.name.clear();
    entry.matching.clear();
    // A separator in a name (only a foreign file system shows one) would
    // make the joined path name a file in another folder. A name the mask's
    // form cannot spell could not be opened.
    entry.candidate = (found.dwFileAttributes & excludedAttributes) == 0 &&
                      std::wstring_view(found.cFileName).find_first_of(L"\\/") == std::wstring_view::npos &&
                      windows::fromWide(found.cFileName, windows::TextEncoding::Utf8, &entry.matching) &&
                      windows::fromWide(found.cFileName, search.encoding, &entry.name);
    return ListStep::Entry;
}

void closeListing(Listing listing) {
    if (listing == noListing) return;
    FindClose(searchOf(listing)->handle);
    delete searchOf(listing);
}

// A directory that is not there (or a name that cannot be one) holds no
// files, and so does one that holds nothing at all (a drive's root has no
// "." entry); any other failure leaves its contents unknown.
bool meansNoFolder(ErrorCode error) {
    static constexpr ErrorMeaning<bool> meanings[] = {
        {ERROR_FILE_NOT_FOUND, true}, {ERROR_PATH_NOT_FOUND, true}, {ERROR_INVALID_NAME, true},
        {ERROR_INVALID_DRIVE, true},  {ERROR_DIRECTORY, true},      {ERROR_BAD_PATHNAME, true},
        {ERROR_BAD_NETPATH, true},    {ERROR_FILENAME_EXCED_RANGE, true},
    };
    return meaningOf(meanings, error, false);
}

bool meansFolderGone(ErrorCode error) { return meansNoFolder(error); }

// The attributes listed tell it already.
EntryKind entryKind(const std::string&, const DirEntry&, ErrorCode&) { return EntryKind::File; }

}  // namespace os

}  // namespace vpatcher
