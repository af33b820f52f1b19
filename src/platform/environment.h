// The process's environment variables.
#pragma once

#include <optional>
#include <string>

namespace vpatcher {

// The value of the variable, or nothing when it is not set.
std::optional<std::string> environmentValue(const char* name);

// The folder where this user's programs keep state that must outlive a run
// (POSIX: $XDG_STATE_HOME, else ~/.local/state; Windows: %LOCALAPPDATA%),
// not made here; nothing when the environment names none.
std::optional<std::string> userStateFolder();

}  // namespace vpatcher
