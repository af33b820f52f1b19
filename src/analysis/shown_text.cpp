/*
 * Escapes and shortens text for one-line display, and turns the cause of a failed open into words
 * through the same escaping.
 */
#include "analysis/shown_text.h"

#include "patch/patch_files.h"
#include "words/hex.h"
#include "words/shown_text.h"

namespace vpatcher {

// The limit counts characters read, not written: a tab counts once but comes out as \x09.
std::string shown(std::string_view text, std::size_t limit, bool betweenQuotes) {
    std::string result;
    std::size_t count = 0;
    for (; count < text.size() && count < limit; ++count) {
        unsigned char c = static_cast<unsigned char>(text[count]);
        if (betweenQuotes && (c == '"' || c == '\\')) {
            result.push_back('\\');
            result.push_back(static_cast<char>(c));
        } else if (isControlByte(c)) {
            result += "\\x";
            appendHexByte(result, c);
        } else {
            result.push_back(static_cast<char>(c));
        }
    }
    // True only when the limit ended the loop; the number is the full length, so 100 characters at
    // limit 80 end in "... (100 characters)".
    if (count < text.size()) result += "... (" + std::to_string(text.size()) + " characters)";
    return result;
}

std::string quoted(std::string_view text) {
    std::string result(1, '"');
    result += shown(text);
    result += '"';
    return result;
}

std::string causeText(const OpenCause& cause) { return openFailureWords(cause.kind, cause.systemText); }

std::string causeAside(const OpenCause& cause) {
    std::string text = causeText(cause);
    return text.empty() ? text : " (" + shown(text, 200, false) + ")";
}

}  // namespace vpatcher
