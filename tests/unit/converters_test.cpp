/*
 * Tests the functions that turn the text of an INI value into a number, a yes or no, a list of
 * bytes or a string. Each returns 1 when the text converts and 0 when it does not. The outputs are
 * filled with marker values from untouched.h beforehand, so the tables can also show that a failed
 * conversion leaves the output as it was. Number and boolean cases share expectNumbers, as both
 * converters have the same signature.
 */
#include "ini/converters.h"

#include "untouched.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace vpatcher;

namespace {

struct NumberCase {
    std::string text;
    bool converts;
    std::uint16_t number;  // when it converts
};

void expectNumbers(int (*convert)(std::string_view, std::uint16_t&), const std::vector<NumberCase>& cases) {
    for (const NumberCase& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        std::uint16_t number = untouched16;
        EXPECT_EQ(convert(c.text, number), c.converts ? 1 : 0);
        // On failure the marker must still be there, so a converter may store its result only once
        // the whole text has proved good.
        EXPECT_EQ(number, c.converts ? c.number : untouched16);
    }
}

TEST(ConvertInteger, DecimalTextToLow16Bits) {
    // The value is cut to its low 16 bits and not refused: 65537 is 65536 + 1 and gives 1, and
    // -65535 gives 65536 - 65535, also 1. White space may come before the sign, and an empty text
    // counts as 0.
    expectNumbers(convertInteger, {
        {"", true, 0},
        {"16", true, 16},
        {" 16", true, 16},
        {"+16", true, 16},
        {"00016", true, 16},
        {"0", true, 0},
        {"-0", true, 0},
        {"65535", true, 0xFFFF},
        {"65536", true, 0},
        {"65537", true, 1},
        {"32767", true, 0x7FFF},
        {"32768", true, 0x8000},
        {"-1", true, 0xFFFF},
        {"-32768", true, 0x8000},
        {"-65535", true, 1},
        {"4294967295", true, 0xFFFF},
        {"-4294967295", true, 1},
        {"4294967294", true, 0xFFFE},
        {"\t\n\v\f\r 16", true, 16},
        {" \t-2", true, 0xFFFE},
    });
}

TEST(ConvertInteger, FailsOnAnythingButWhiteSpaceSignDigits) {
    // White space after the digits, or between sign and digits, fails, and so does white space
    // with no digits at all, although the empty text converts.
    expectNumbers(convertInteger, {
        {"16 ", false, 0},
        {"16\t", false, 0},
        {"0x10", false, 0},
        {"1 6", false, 0},
        {"16a", false, 0},
        {"a16", false, 0},
        {" ", false, 0},
        {"\t\n", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {" -", false, 0},
        {"+-1", false, 0},
        {"--1", false, 0},
        {"- 1", false, 0},
        {"1.5", false, 0},
        {"1,2", false, 0},
        {"abc", false, 0},
    });
}

TEST(ConvertInteger, NumbersBeyond32BitsFail) {
    // The limit applies to the digits before the sign is used, so -4294967295 converts while
    // -4294967296 fails.
    expectNumbers(convertInteger, {
        {"4294967296", false, 0},
        {"-4294967296", false, 0},
        {"4294967361", false, 0},  // would wrap to 65 in 32 bits
        {"99999999999999999999999", false, 0},
        {"000000000004294967295", true, 0xFFFF},  // leading zeros do not count
    });
}

TEST(ConvertBoolean, OnlyTheFourWordsInAnyCase) {
    // The whole text has to match, without trimming. The last case has a zero byte as its 4th
    // character and would pass if the text were compared as a C string.
    expectNumbers(convertBoolean, {
        {"YES", true, 1},
        {"yes", true, 1},
        {"Yes", true, 1},
        {"yEs", true, 1},
        {"TRUE", true, 1},
        {"true", true, 1},
        {"tRuE", true, 1},
        {"NO", true, 0},
        {"no", true, 0},
        {"nO", true, 0},
        {"FALSE", true, 0},
        {"False", true, 0},
        {"false", true, 0},
        {"Y", false, 0},
        {"N", false, 0},
        {"1", false, 0},
        {"0", false, 0},
        {"ON", false, 0},
        {"OFF", false, 0},
        {"", false, 0},
        {" YES", false, 0},
        {"YES ", false, 0},
        {"Y ES", false, 0},
        {"YES\t", false, 0},
        {"YESS", false, 0},
        {"TRU", false, 0},
        {"NONE", false, 0},
        {std::string("YES\0", 4), false, 0},
    });
}

struct ListCase {
    std::string text;
    bool converts;
    std::vector<unsigned char> bytes;  // when it converts, without the count byte
};

TEST(ConvertByteList, CountByteThenLow8BitsOfEachItem) {
    // An empty item ends the list, and what follows is not looked at: "1,,2" gives only 1, and
    // ",1" gives nothing. Items keep their low 8 bits, so 256 becomes 0, 257 becomes 1 and -1
    // becomes 255.
    const std::vector<ListCase> cases = {
        {"1,2,3", true, {1, 2, 3}},
        {"", true, {}},
        {"7", true, {7}},
        {"1,,2", true, {1}},
        {",1", true, {}},
        {",", true, {}},
        {"1,", true, {1}},
        {"1,2,", true, {1, 2}},
        {"1,,x", true, {1}},  // the list ended before the bad item
        {"256", true, {0}},
        {"257", true, {1}},
        {"-1", true, {255}},
        {"-256", true, {0}},
        {"255", true, {255}},
        {" 7", true, {7}},
        {"+7", true, {7}},
        {"1, 2,\t3", true, {1, 2, 3}},
        {"0,0", true, {0, 0}},
        {"2147483647", true, {0xFF}},
        {"-2147483648", true, {0x00}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        std::string buffer = untouchedText;
        ASSERT_EQ(convertByteList(c.text, buffer), 1);
        // The count comes first: "1,2,3" is expected as the bytes 3, 1, 2, 3, and an empty list as
        // a single 0. The comparison also shows that the marker text was replaced and not added
        // to.
        std::string expected(1, static_cast<char>(c.bytes.size()));
        for (unsigned char b : c.bytes) expected.push_back(static_cast<char>(b));
        EXPECT_EQ(buffer, expected);
    }
}

TEST(ConvertByteList, AnyBadItemFailsTheWholeList) {
    const std::vector<std::string> cases = {
        "1,x", "x", "x,1", "1,2 ", "7 ", "1 ,2", "0x10", "+", "-", " ", "1,-", "1,+,2", "1;2",
        // items are read as signed 32-bit numbers
        "2147483648", "-2147483649", "4294967295", "4294967296", "1,99999999999",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE("text \"" + text + "\"");
        std::string buffer = untouchedText;
        EXPECT_EQ(convertByteList(text, buffer), 0);
        // A bad item may come after good ones, as in "1,x", so nothing may reach the buffer before
        // the last item is read.
        EXPECT_EQ(buffer, untouchedText);
    }
}

// Counts up from 0, so itemList(3) is "0,1,2" and the last item is count - 1.
std::string itemList(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i) text.push_back(',');
        text.append(std::to_string(i));
    }
    return text;
}

TEST(ConvertByteList, AtMost255Items) {
    std::string buffer;
    // The count has to fit in one byte, which makes 255 the most. The buffer then has 1 + 255
    // bytes, and its last one, at index 255, holds the last item, 254.
    ASSERT_EQ(convertByteList(itemList(255), buffer), 1);
    ASSERT_EQ(buffer.size(), 256u);
    EXPECT_EQ(static_cast<unsigned char>(buffer[0]), 255);
    EXPECT_EQ(static_cast<unsigned char>(buffer[255]), 254);

    buffer = untouchedText;
    EXPECT_EQ(convertByteList(itemList(256), buffer), 0);
    EXPECT_EQ(buffer, untouchedText);
    // A list that ends at an empty item counts only the items before it.
    EXPECT_EQ(convertByteList(itemList(255) + ",," + itemList(10), buffer), 1);
    EXPECT_EQ(static_cast<unsigned char>(buffer[0]), 255);
}

TEST(ConvertString, CopiesAnyTextUnchanged) {
    // White space and a zero byte inside the text are kept, unlike with numbers, where leading
    // white space is skipped. The length 3 is given because the literal would otherwise end at the
    // zero byte.
    const std::vector<std::string> texts = {"", "a=b", " x ", "  ", "\t", std::string("a\0b", 3), "YES"};
    for (const std::string& text : texts) {
        SCOPED_TRACE("text \"" + text + "\"");
        std::string buffer = untouchedText;
        EXPECT_EQ(convertString(text, buffer), 1);
        EXPECT_EQ(buffer, text);
    }
}

}  // namespace
