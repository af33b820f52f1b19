/*
 * Builds the menu text from the variants' designations and reads characters until one of them
 * names an offered choice.
 */
#include "driver/option_menu.h"

#include "platform/console.h"
#include "words/ascii.h"
#include "words/menu_letters.h"

namespace vpatcher {

std::string optionMenu(const PatchSet& set) {
    std::string text = "Options: \n\n";
    for (std::int16_t j = 0; j < set.variantCount; ++j) {
        text += letterOf(j);
        text += ": Install " + set.designations[static_cast<std::size_t>(j)] + "\n";
    }
    text += leaveLetter;
    text += ": Do nothing\n";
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
        // End of input has to leave the loop here, or it would be read again without end.
        if (c < 0) return leaveLetter;
        const char letter = asciiLower(static_cast<char>(c));
        if (letter == leaveLetter) return letter;
        const int variant = variantOfLetter(letter);
        // With three variants 'C' becomes 'c', variant 2, and is accepted; 'd' would be variant 3
        // and is passed over.
        if (variant >= 0 && variant < set.variantCount) return letter;
    }
}

}  // namespace vpatcher
