/*
 * Turns bytes and numbers into hex text, high digit first, and hex text back into bytes; only the
 * way back can fail, since it must check its input.
 */
#include "words/hex.h"

namespace vpatcher {

void appendHexByte(std::string& out, unsigned char byte) {
    out.push_back(hexDigit(byte >> 4u));
    // The byte goes in unmasked, so this relies on hexDigit using the low four bits only.
    out.push_back(hexDigit(byte));
}

std::string hexText(std::span<const unsigned char> bytes) {
    std::string text;
    text.reserve(2 * bytes.size());
    for (unsigned char byte : bytes) appendHexByte(text, byte);
    return text;
}

std::string hexText(std::string_view bytes) {
    std::string text;
    text.reserve(2 * bytes.size());
    for (char c : bytes) appendHexByte(text, static_cast<unsigned char>(c));
    return text;
}

std::string hexNumber(std::uint64_t value, int digits) {
    std::string text(digits > 0 ? static_cast<std::size_t>(digits) : 0, '0');
    // Fills from the right, so spare places keep their zeros and digits that do not fit are
    // dropped: 0x1234 gives 001234 for 6 digits, 34 for 2.
    for (std::size_t i = text.size(); i > 0; --i, value >>= 4u) text[i - 1] = hexDigit(static_cast<unsigned>(value));
    return text;
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::vector<unsigned char>> bytesFromHex(std::string_view text) {
    // Empty text counts as malformed, not as zero bytes.
    if (text.empty() || text.size() % 2 != 0) return std::nullopt;
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigitValue(text[i]), low = hexDigitValue(text[i + 1]);
        // One bad digit discards the bytes already decoded.
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return bytes;
}

}  // namespace vpatcher
