#include "platform/system_reason.h"

#include <algorithm>

namespace vpatcher {

namespace {

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

std::string inSentence(std::string text) {
    // A first word with a further capital ("EIO", "I/O") is a name.
    const auto wordEnd = std::find(text.begin(), text.end(), ' ');
    if (!text.empty() && isUpper(text[0]) && std::none_of(text.begin() + 1, wordEnd, isUpper))
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

}  // namespace vpatcher
