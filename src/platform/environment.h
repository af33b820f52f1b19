// The process's environment variables.
#pragma once

#include <optional>
#include <string>

namespace vpatcher {

// The value of the variable, or nothing when it is not set.
std::optional<std::string> environmentValue(const char* name);

}  // namespace vpatcher
