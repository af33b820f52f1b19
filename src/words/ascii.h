// ASCII letters in either case; other bytes, UTF-8 among them, stay as
// they are.
#pragma once

#include <string>
#include <string_view>

namespace vpatcher {

constexpr bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr char asciiLower(char c) { return isAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char asciiUpper(char c) { return isAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

std::string asciiLowered(std::string_view text);

// The system's words begun in lower case to fit in a sentence, unless the
// first two letters are capitals, as in a name such as "EIO".
std::string lowerFirstUnlessName(std::string text);

}  // namespace vpatcher
