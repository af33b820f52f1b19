// Conversions of an entry's value text by its key's type. Each yields 1 on
// success and 0 when the text does not convert, leaving the destination
// untouched then.
#pragma once

#include "ini/value_type.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vpatcher {

// Why a value text did not convert, for tools that explain a patch file.
enum class ConversionFault {
    None,
    NotANumber,       // no digits, or something after them
    BeyondThirtyTwoBits,
    NotABooleanWord,  // none of YES, NO, TRUE, FALSE
    TooManyItems,     // a ByteList of more than 255 items
};

// Always 1: any text, the empty one included, is a valid String.
int convertString(std::string_view text, std::string& buffer);

// YES and TRUE give 1, NO and FALSE give 0, in any letter case; nothing else
// converts, not even with a blank around it.
int convertBoolean(std::string_view text, std::uint16_t& number);

// A decimal number with optional leading white space and one sign, taken
// modulo 2^32 when negative, of which the low 16 bits are kept. Nothing may
// follow the digits; the empty text gives 0; a number beyond 32 bits fails.
int convertInteger(std::string_view text, std::uint16_t& number);

// Comma-separated signed decimal items, the low 8 bits of each kept; the
// list ends at the first empty item. The result is a count byte followed by
// the bytes; more than 255 items fail.
int convertByteList(std::string_view text, std::string& buffer);

// Why the converter of the type refuses the text; None when it converts.
ConversionFault conversionFault(ValueType type, std::string_view text);

}  // namespace vpatcher
