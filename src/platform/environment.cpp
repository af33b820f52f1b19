/*
 * Passes each query to the platform's os layer unchanged, except the state folder's: an empty path
 * from there becomes nothing, so callers need test only for a missing value.
 */
#include "platform/environment.h"
#include "platform/file_status.h"

#include "platform/os_environment.h"

namespace vpatcher {

std::optional<std::string> environmentValue(const char* name) { return os::environmentValue(name); }

std::optional<std::string> userStateFolder() {
    std::optional<std::string> folder = os::userStateFolder();
    if (!folder || folder->empty()) return std::nullopt;
    return folder;
}

FileStatus fileStatus(const std::string& path) { return os::fileStatus(path); }

std::int64_t fileClockNow() { return os::fileClockNow(); }

}  // namespace vpatcher
