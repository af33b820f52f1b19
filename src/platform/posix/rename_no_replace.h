// A rename that never takes a name that exists, where the system has one
// (linux/); elsewhere (posix/) the caller makes do with link and unlink.
#pragma once

#include <string>

namespace vpatcher {

namespace posix {

enum class NoReplaceRename { Moved, Taken, Unsupported, Failed };
// Failed leaves errno standing for the caller.
NoReplaceRename renameNoReplace(const std::string& from, const std::string& to);

}  // namespace posix

}  // namespace vpatcher
