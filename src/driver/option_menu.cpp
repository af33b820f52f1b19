#include "driver/option_menu.h"

#include "platform/console.h"

namespace vpatcher {

std::string optionMenu(const PatchSet& set) {
    std::string text = "Options: \n\n";
    for (std::int16_t j = 0; j < set.variantCount; ++j) {
        text += static_cast<char>('a' + j);
        text += ": Install " + set.designations[static_cast<std::size_t>(j)] + "\n";
    }
    text += "x: Do nothing\n";
    return text;
}

char askOption(const PatchSet& set, std::string_view before) {
    // One write for the report and its menu; reading the answer sends it
    // out first.
    std::string text(before);
    text += optionMenu(set);
    console::write(text);
    for (;;) {
        int c = console::readChar();
        if (c < 0) return 'x';
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        if (c == 'x' || (c >= 'a' && c < 'a' + set.variantCount)) return static_cast<char>(c);
    }
}

}  // namespace vpatcher
