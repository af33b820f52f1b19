// Bytes as lower-case hexadecimal text and back, as the change record and
// rollback records keep blocks.
#pragma once

#include "patch/patch_set.h"

#include <optional>
#include <string>
#include <string_view>

namespace vpatcher {

std::string hexText(const Bytes& bytes);
// The value of one hexadecimal digit (either case), or -1.
int hexDigitValue(char c);
// Nothing for an empty text, an odd length or a character that is no digit.
std::optional<Bytes> bytesFromHex(std::string_view text);

}  // namespace vpatcher
