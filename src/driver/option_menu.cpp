#include "driver/option_menu.h"

#include "platform/console.h"

char askOption(const PatchSet& set) {
    console::write("Options: \n\n");
    for (std::int16_t j = 0; j < set.variantCount; ++j) {
        console::write(std::string(1, static_cast<char>('a' + j)) + ": Install " +
                       set.designations[static_cast<std::size_t>(j)]);
        console::endLine();
    }
    console::write("x: Do nothing\n");
    for (;;) {
        int c = console::readChar();
        if (c < 0) return 'x';
        if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
        if (c == 'x' || (c >= 'a' && c < 'a' + set.variantCount)) return static_cast<char>(c);
    }
}
