/*
 * Lowers ASCII letters byte by byte, so a string's length never changes.
 */
#include "words/ascii.h"

namespace vpatcher {

std::string asciiLowered(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = asciiLower(c);
    return result;
}

std::string lowerFirstUnlessName(std::string text) {
    // A one-letter text stays as it is, with no second letter to judge by.
    if (text.size() > 1 && isAsciiUpper(text[0]) && !isAsciiUpper(text[1])) text[0] = asciiLower(text[0]);
    return text;
}

}  // namespace vpatcher
