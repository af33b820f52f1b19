/*
 * Builds display copies of text and leaves the caller's characters unchanged.
 */
#include "words/shown_text.h"

namespace vpatcher {

std::string shownName(std::string_view name) {
    std::string shown(name);
    for (char& c : shown)
        if (isControlByte(static_cast<unsigned char>(c))) c = '?';
    return shown;
}

std::string withoutLineBreaks(std::string_view text) {
    const std::size_t first = text.find_first_not_of('\n');
    // Empty or nothing but line breaks: substr would throw on npos.
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of('\n') + 1 - first));
}

}  // namespace vpatcher
