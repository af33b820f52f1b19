#include "platform/system_reason.h"

namespace vpatcher {

namespace {

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

std::string inSentence(std::string text) {
    if (text.size() > 1 && isUpper(text[0]) && !isUpper(text[1])) text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

}  // namespace vpatcher
