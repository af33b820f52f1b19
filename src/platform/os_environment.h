// The system's side of the environment and of files' status, under the
// rules of environment.h and file_status.h: one implementation for each
// platform.
#pragma once

#include "platform/file_status.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vpatcher {

namespace os {

// The value of the variable, in UTF-8, or nothing when it is not set.
std::optional<std::string> environmentValue(const char* name);

// Where the platform keeps this user's state, as the environment names it
// (POSIX: $XDG_STATE_HOME when absolute, else ~/.local/state; Windows:
// %LOCALAPPDATA%); nothing when it names none.
std::optional<std::string> userStateFolder();

FileStatus fileStatus(const std::string& path);
std::int64_t fileClockNow();

}  // namespace os

}  // namespace vpatcher
