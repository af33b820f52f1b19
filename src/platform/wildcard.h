// Wildcard matching and name order shared by every platform, so that a patch
// finds the same targets in the same order on Linux and on Windows.
#pragma once

#include <string_view>

namespace vpatcher {

// "*" matches any run of characters (dots included, possibly none), "?"
// exactly one: a whole UTF-8 sequence, or one byte that is not part of one.
// Letters compare without regard to ASCII case only. A pattern that
// ends in ".*" also matches a name without any dot, so "*.*" matches every
// name.
bool matchWildcard(std::string_view pattern, std::string_view name);

bool hasWildcard(std::string_view text);

// Ascending by name without regard to ASCII case, ties broken byte by byte.
bool compareNames(std::string_view left, std::string_view right);

}  // namespace vpatcher
