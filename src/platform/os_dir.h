// The system's side of listing a folder, under the rules of dir_search.h:
// one implementation for each platform.
#pragma once

#include "platform/os_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vpatcher {

namespace os {

// How the names of one mask are spelt: on Windows UTF-8 or the ANSI code
// page, chosen for the whole mask; on POSIX bytes as they are.
struct NameForm {
    int encoding = 0;
};
NameForm nameFormOf(std::string_view mask);
// The pattern as the names it is matched with are spelt (UTF-8 on every
// platform); false when it has no such form.
bool matchingForm(std::string_view pattern, NameForm form, std::string& matching);
// The length of a literal prefix of a folder's name, whose characters are
// no wildcards (Windows' "\\?\"); 0 where the system has none.
std::size_t literalPrefixLength(std::string_view folder);

struct DirEntry {
    std::string name;      // as it joins the folder's name to a path
    std::string matching;  // as a pattern matches it
    // False for what is never a target: hidden names, and on Windows
    // folders, devices, system files and names the mask's form cannot spell.
    bool candidate = false;
};

using Listing = std::intptr_t;
constexpr Listing noListing = 0;
// noListing on failure, with the system's error.
Listing openListing(const std::string& folder, NameForm form, ErrorCode& error);
enum class ListStep { Entry, End, Failed };
ListStep nextEntry(Listing listing, DirEntry& entry, ErrorCode& error);
void closeListing(Listing listing);

// Whether the error of an open listing says that there is no such folder
// (or no name that could be one): it holds no files.
bool meansNoFolder(ErrorCode error);
// The same for an error met in the middle of a listing.
bool meansFolderGone(ErrorCode error);

enum class EntryKind { File, NotFile, Unknown };
// Whether the entry of folder is an ordinary file; Unknown, with the error,
// when it cannot be looked at (no search permission on the folder, say).
EntryKind entryKind(const std::string& folder, const DirEntry& entry, ErrorCode& error);

}  // namespace os

}  // namespace vpatcher
