#include "platform/os_dir.h"

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace vpatcher {

namespace os {

namespace {

DIR* dirOf(Listing listing) { return reinterpret_cast<DIR*>(listing); }

// An entry gone since the listing named it, or a link to nowhere or to
// itself, is no file.
bool noEntry(int error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }

}  // namespace

// Names are bytes: the pattern matches them as they are.
NameForm nameFormOf(std::string_view) { return {}; }

bool matchingForm(std::string_view pattern, NameForm, std::string& matching) {
    matching.assign(pattern);
    return true;
}

std::size_t literalPrefixLength(std::string_view) { return 0; }

Listing openListing(const std::string& folder, NameForm, ErrorCode& error) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) error = static_cast<ErrorCode>(errno);
    return reinterpret_cast<Listing>(dir);
}

ListStep nextEntry(Listing listing, DirEntry& entry, ErrorCode& error) {
    // readdir tells its end from its failure by errno alone.
    errno = 0;
    const dirent* found = ::readdir(dirOf(listing));
    if (!found) {
        error = static_cast<ErrorCode>(errno);
        return errno == 0 ? ListStep::End : ListStep::Failed;
    }
    entry.name = found->d_name;
    entry.matching = entry.name;
    // Names beginning with "." are this platform's hidden files.
    entry.candidate = !entry.name.empty() && entry.name[0] != '.';
    return ListStep::Entry;
}

void closeListing(Listing listing) {
    if (listing != noListing) ::closedir(dirOf(listing));
}

// A directory that is not there, or a name that cannot be one, holds no
// files. A link to itself is there, but opens as no directory.
bool meansNoFolder(ErrorCode error) { return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG; }

bool meansFolderGone(ErrorCode) { return false; }

EntryKind entryKind(const std::string& folder, const DirEntry& entry, ErrorCode& error) {
    struct ::stat info;
    if (::stat((folder + entry.name).c_str(), &info) == 0) return S_ISREG(info.st_mode) ? EntryKind::File : EntryKind::NotFile;
    if (noEntry(errno)) return EntryKind::NotFile;
    error = static_cast<ErrorCode>(errno);
    return EntryKind::Unknown;
}

}  // namespace os

}  // namespace vpatcher
