// The letters of the menu: "a" for the first variant, "b" for the second
// and so on, and "x", which leaves a file as it is.
#pragma once

#include <string>
#include <string_view>

namespace vpatcher {

constexpr char leaveLetter = 'x';

constexpr char letterOf(int variant) { return static_cast<char>('a' + variant); }
std::string variantLetter(int variant);

// The variant of a lower-case letter 'a' to 'z', or -1 for any other byte.
// The leave letter is among them: a caller that offers it tests it first.
constexpr int variantOfLetter(char c) { return c >= 'a' && c <= 'z' ? c - 'a' : -1; }

}  // namespace vpatcher
