/*
 * Turns a variant index into one-character text: 2 gives "c".
 */
#include "words/menu_letters.h"

namespace vpatcher {

std::string variantLetter(int variant) { return std::string(1, letterOf(variant)); }

}  // namespace vpatcher
