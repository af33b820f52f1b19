// The process's environment variables.
#pragma once

#include <optional>
#include <string>

// The value of the variable, or nothing when it is not set.
std::optional<std::string> environmentValue(const char* name);
