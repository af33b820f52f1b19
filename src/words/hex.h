// Bytes and numbers as lower-case hexadecimal text, and hexadecimal digits
// of either case read back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vpatcher {

// The lower-case digit of the low four bits of value.
constexpr char hexDigit(unsigned value) { return "0123456789abcdef"[value & 15]; }

// Two digits per byte, the high half first.
void appendHexByte(std::string& out, unsigned char byte);
std::string hexText(std::span<const unsigned char> bytes);
std::string hexText(std::string_view bytes);

// value in exactly `digits` digits: padded with zeros, its higher digits
// left out when it has more.
std::string hexNumber(std::uint64_t value, int digits);

// The value of one hexadecimal digit (either case), or -1.
int hexDigitValue(char c);

// Nothing for an empty text, an odd length or a character that is no digit.
std::optional<std::vector<unsigned char>> bytesFromHex(std::string_view text);

}  // namespace vpatcher
