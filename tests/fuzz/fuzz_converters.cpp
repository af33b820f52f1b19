// Any text through the four value converters, each checked against a plain
// reading of its rules: what converts, to what, and that a failed conversion
// leaves its destination alone; and the reason given for a refusal agrees
// with the converter.

#include "fuzz_check.h"
#include "ini/converters.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using namespace vpatcher;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Leading white space, one optional sign, at least one digit and nothing
// after the digits; the magnitude must fit in 32 bits (for list items, the
// signed 32-bit range). The result is taken modulo 2^32.
std::optional<std::uint32_t> decimal(std::string_view text, bool signedRange) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - '0');
        if (magnitude > 0xFFFFFFFFull) return std::nullopt;
    }
    const std::uint64_t limit = signedRange ? (negative ? 0x80000000ull : 0x7FFFFFFFull) : 0xFFFFFFFFull;
    if (magnitude > limit) return std::nullopt;
    return static_cast<std::uint32_t>(negative ? 0x100000000ull - magnitude : magnitude);
}

std::optional<std::uint16_t> expectedBoolean(std::string_view text) {
    std::string word;
    for (char c : text) word.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
    if (word == "YES" || word == "TRUE") return 1;
    if (word == "NO" || word == "FALSE") return 0;
    return std::nullopt;
}

std::optional<std::uint16_t> expectedInteger(std::string_view text) {
    if (text.empty()) return 0;
    std::optional<std::uint32_t> value = decimal(text, false);
    if (!value) return std::nullopt;
    return static_cast<std::uint16_t>(*value & 0xFFFF);
}

std::optional<std::string> expectedByteList(std::string_view text) {
    std::string bytes;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        std::size_t end = comma == std::string_view::npos ? text.size() : comma;
        if (end == start) break;  // the first empty item ends the list
        std::optional<std::uint32_t> value = decimal(text.substr(start, end - start), true);
        if (!value) return std::nullopt;
        bytes.push_back(static_cast<char>(*value & 0xFF));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (bytes.size() > 255) return std::nullopt;  // the count byte cannot hold more
    return std::string(1, static_cast<char>(bytes.size())) + bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string sentinel = "\x01untouched";

    std::string copied = sentinel;
    FUZZ_CHECK(convertString(text, copied) == 1);
    FUZZ_CHECK(copied == text);

    std::uint16_t boolean = 0xBEEF;
    const std::optional<std::uint16_t> wantBoolean = expectedBoolean(text);
    FUZZ_CHECK(convertBoolean(text, boolean) == (wantBoolean ? 1 : 0));
    FUZZ_CHECK(boolean == (wantBoolean ? *wantBoolean : 0xBEEF));

    std::uint16_t integer = 0xBEEF;
    const std::optional<std::uint16_t> wantInteger = expectedInteger(text);
    FUZZ_CHECK(convertInteger(text, integer) == (wantInteger ? 1 : 0));
    FUZZ_CHECK(integer == (wantInteger ? *wantInteger : 0xBEEF));

    std::string list = sentinel;
    const std::optional<std::string> wantList = expectedByteList(text);
    FUZZ_CHECK(convertByteList(text, list) == (wantList ? 1 : 0));
    FUZZ_CHECK(list == (wantList ? *wantList : sentinel));

    FUZZ_CHECK(conversionFault(ValueType::String, text) == ConversionFault::None);
    const ConversionFault booleanFault = conversionFault(ValueType::Boolean, text);
    FUZZ_CHECK((booleanFault == ConversionFault::None) == wantBoolean.has_value());
    if (!wantBoolean) FUZZ_CHECK(booleanFault == ConversionFault::NotABooleanWord);
    const ConversionFault integerFault = conversionFault(ValueType::Integer, text);
    FUZZ_CHECK((integerFault == ConversionFault::None) == wantInteger.has_value());
    if (!wantInteger)
        FUZZ_CHECK(integerFault == ConversionFault::NotANumber || integerFault == ConversionFault::BeyondThirtyTwoBits);
    FUZZ_CHECK((conversionFault(ValueType::ByteList, text) == ConversionFault::None) == wantList.has_value());
    return 0;
}
