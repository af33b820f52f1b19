#pragma once

#include "patch/patch_set.h"

#include <string>
#include <string_view>

namespace vpatcher {

// The option menu's text: a line per variant and the one for "x".
std::string optionMenu(const PatchSet& set);

// Shows the text before the menu and the menu, written as one, and returns
// the accepted choice: 'x', or the letter of a variant ('a' for variant 0).
// Other characters are passed over in silence; the end of input counts as
// 'x', which leaves the file alone.
char askOption(const PatchSet& set, std::string_view before = {});

}  // namespace vpatcher
