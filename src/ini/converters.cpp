/*
 * Converts value texts by type and explains refusals. The Boolean, Integer and ByteList converters
 * exist once, in the unnamed namespace, with an optional place for the fault: the public functions
 * pass null, while conversionFault runs the same code on scratch destinations to learn the reason.
 * Acceptance and explanation therefore stay in step. Integer and ByteList share parseDecimal,
 * which checks the 32-bit range before they cut the number down.
 */
#include "ini/converters.h"

#include "words/ascii.h"

#include <optional>

namespace vpatcher {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int fail(ConversionFault why, ConversionFault* fault) {
    if (fault) *fault = why;
    return 0;
}

// The text as a decimal number with optional leading white space and sign,
// nothing after the digits. The magnitude must fit in 32 bits unsigned (and
// in 31 bits when negative, for the signed form). Negation wraps modulo 2^32.
std::optional<std::uint32_t> parseDecimal(std::string_view text, bool signedRange, ConversionFault& fault) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    // One sign is taken: in "+-5" the "-" stands where a digit is due, so the text is refused.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::size_t firstDigit = i;
    std::uint64_t magnitude = 0;
    bool tooLarge = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0');
        // Tested after each digit, so the 64-bit magnitude cannot overflow, however long the text
        // is.
        if (magnitude > 0xFFFFFFFFull) {
            tooLarge = true;
            break;
        }
    }
    if (tooLarge) {
        // Still not a number at all when something other than digits follows.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        // "4294967296" is a number that is too large, while "4294967296x" is reported as no
        // number.
        fault = i == text.size() ? ConversionFault::BeyondThirtyTwoBits : ConversionFault::NotANumber;
        return std::nullopt;
    }
    if (i == firstDigit || i != text.size()) {
        fault = ConversionFault::NotANumber;
        return std::nullopt;
    }
    // For signed items -2147483648 passes and 2147483648 does not.
    if (signedRange && magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull)) {
        fault = ConversionFault::BeyondThirtyTwoBits;
        return std::nullopt;
    }
    std::uint32_t value = static_cast<std::uint32_t>(magnitude);
    return negative ? static_cast<std::uint32_t>(0u - value) : value;
}

// The converters; each also says why a text does not convert when given
// somewhere to put it.

int toBoolean(std::string_view text, std::uint16_t& number, ConversionFault* fault) {
    std::string word(text);
    for (char& c : word) c = asciiUpper(c);
    if (word == "YES" || word == "TRUE") {
        number = 1;
        return 1;
    }
    if (word == "NO" || word == "FALSE") {
        number = 0;
        return 1;
    }
    return fail(ConversionFault::NotABooleanWord, fault);
}

int toInteger(std::string_view text, std::uint16_t& number, ConversionFault* fault) {
    // parseDecimal would refuse the empty text, so it is answered first. A text of blanks alone is
    // still refused.
    if (text.empty()) {
        number = 0;
        return 1;
    }
    ConversionFault why = ConversionFault::None;
    std::optional<std::uint32_t> value = parseDecimal(text, false, why);
    if (!value) return fail(why, fault);
    // "65537" is stored as 1 and "-1" as 65535.
    number = static_cast<std::uint16_t>(*value & 0xFFFFu);
    return 1;
}

int toByteList(std::string_view text, std::string& buffer, ConversionFault* fault) {
    // Collected aside, so that a bad item late in the list leaves the caller's buffer as it was.
    std::string bytes;
    for (;;) {
        std::size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        // "1,2," gives two items, "1,,3" only the first, and an empty text a list with count 0.
        if (item.empty()) break;
        ConversionFault why = ConversionFault::None;
        std::optional<std::uint32_t> value = parseDecimal(item, true, why);
        if (!value) return fail(why, fault);
        // 255 is the largest count that the leading byte can hold; the 256th item fails.
        if (bytes.size() == 255) return fail(ConversionFault::TooManyItems, fault);
        bytes.push_back(static_cast<char>(*value & 0xFFu));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    // "1,-1" becomes the bytes 2, 1, 255.
    buffer.assign(1, static_cast<char>(bytes.size()));
    buffer += bytes;
    return 1;
}

}  // namespace

int convertString(std::string_view text, std::string& buffer) {
    buffer.assign(text);
    return 1;
}

int convertBoolean(std::string_view text, std::uint16_t& number) { return toBoolean(text, number, nullptr); }

int convertInteger(std::string_view text, std::uint16_t& number) { return toInteger(text, number, nullptr); }

int convertByteList(std::string_view text, std::string& buffer) { return toByteList(text, buffer, nullptr); }

ConversionFault conversionFault(ValueType type, std::string_view text) {
    ConversionFault fault = ConversionFault::None;
    std::uint16_t number = 0;
    std::string buffer;
    switch (type) {
    case ValueType::String:
        // A String cannot be refused, so the fault stays None.
        break;
    case ValueType::Boolean:
        toBoolean(text, number, &fault);
        break;
    case ValueType::Integer:
        toInteger(text, number, &fault);
        break;
    case ValueType::ByteList:
        toByteList(text, buffer, &fault);
        break;
    }
    return fault;
}

}  // namespace vpatcher
