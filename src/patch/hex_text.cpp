/*
 * Converts between bytes and hexadecimal text, two digits per byte with the high half first. Text
 * written here reads back to the same bytes, except that no bytes give an empty text, which
 * reading refuses.
 */
#include "patch/hex_text.h"

namespace vpatcher {

namespace {

const char hexDigitsLower[] = "0123456789abcdef";

}  // namespace

std::string hexText(const Bytes& bytes) {
    std::string text;
    text.reserve(2 * bytes.size());
    for (unsigned char byte : bytes) {
        text.push_back(hexDigitsLower[byte >> 4]);
        text.push_back(hexDigitsLower[byte & 15]);
    }
    return text;
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<Bytes> bytesFromHex(std::string_view text) {
    if (text.empty() || text.size() % 2 != 0) return std::nullopt;
    Bytes bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        // The even length checked above guarantees that text[i + 1] exists; "3C" gives 3 * 16 + 12
        // = 60.
        const int high = hexDigitValue(text[i]), low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return bytes;
}

}  // namespace vpatcher
