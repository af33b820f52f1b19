// Texts as a terminal can show them on one line.
#pragma once

#include <string>
#include <string_view>

namespace vpatcher {

// A byte that a terminal takes as a command: C0 controls and DEL.
constexpr bool isControlByte(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// A name with each control byte shown as '?'.
std::string shownName(std::string_view name);

// A message without the line breaks at its ends.
std::string withoutLineBreaks(std::string_view text);

}  // namespace vpatcher
