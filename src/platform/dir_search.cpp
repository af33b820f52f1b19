#include "platform/dir_search.h"

#include "platform/os_seam.h"
#include "platform/path.h"
#include "platform/system_reason.h"
#include "platform/wildcard.h"

#include <algorithm>

namespace vpatcher {

// The shape of a search, the same on every platform; listing a folder and
// looking at an entry are the platform's own (os_dir.h).

namespace {

FileSearch failedSearch(os::ErrorCode error) {
    FileSearch search;
    search.listed = false;
    search.reason = inSentence(os::errorText(error));
    if (search.reason.empty()) search.reason = "system error " + std::to_string(error);
    return search;
}

class ListingCloser {
public:
    explicit ListingCloser(os::Listing listing) : listing_(listing) {}
    ListingCloser(const ListingCloser&) = delete;
    ListingCloser& operator=(const ListingCloser&) = delete;
    ~ListingCloser() { seam::closeListing(listing_); }

private:
    os::Listing listing_;
};

}  // namespace

FileSearch findFiles(const std::string& mask) {
    FileSearch search;
    const std::string native = nativePath(mask);
    const std::size_t split = directoryPartLength(native);
    const std::string directory = native.substr(0, split);
    const std::string pattern = native.substr(split);
    // The directory part is literal; wildcards there name no directory.
    if (pattern.empty() || hasWildcard(std::string_view(directory).substr(os::literalPrefixLength(directory))))
        return search;
    // Names and pattern are compared in one form on every platform, and
    // names found come back in the mask's own, so that the mask's directory
    // part and a found name make one consistent path.
    const os::NameForm form = os::nameFormOf(native);
    std::string matching;
    if (!os::matchingForm(pattern, form, matching)) return search;

    os::ErrorCode error = 0;
    const os::Listing listing = seam::openListing(directory.empty() ? "." : directory, form, error);
    if (listing == os::noListing) return os::meansNoFolder(error) ? search : failedSearch(error);
    const ListingCloser closer(listing);
    os::DirEntry entry;
    for (;;) {
        const os::ListStep step = seam::nextEntry(listing, entry, error);
        if (step == os::ListStep::End) break;
        if (step == os::ListStep::Failed) return os::meansFolderGone(error) ? FileSearch{} : failedSearch(error);
        if (!entry.candidate || !matchWildcard(matching, entry.matching)) continue;
        // What cannot be looked at leaves the folder's contents unknown.
        const os::EntryKind kind = os::entryKind(directory, entry, error);
        if (kind == os::EntryKind::Unknown) return failedSearch(error);
        if (kind == os::EntryKind::File) search.names.push_back(std::move(entry.name));
    }
    std::sort(search.names.begin(), search.names.end(),
              [](const std::string& a, const std::string& b) { return compareNames(a, b); });
    return search;
}

}  // namespace vpatcher
