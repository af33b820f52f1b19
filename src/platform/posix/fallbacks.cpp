// What a POSIX system without the Linux calls (linux/) offers in their
// place: each answer lets the caller keep its safe default.
#include "platform/os_file.h"
#include "platform/posix/rename_no_replace.h"

namespace vpatcher {

namespace posix {

// No exclusive rename: the caller links and unlinks, which cannot take an
// existing name either.
NoReplaceRename renameNoReplace(const std::string&, const std::string&) { return NoReplaceRename::Unsupported; }

}  // namespace posix

namespace os {

// posix_fallocate would grow a file that was cut short meanwhile: the write
// goes unreserved.
Reservation reserve(Handle, std::int64_t, std::size_t) { return Reservation::NotSupported; }

// Unknown: the reads keep their default size.
std::size_t secondLevelCacheBytes() { return 0; }

}  // namespace os

}  // namespace vpatcher
