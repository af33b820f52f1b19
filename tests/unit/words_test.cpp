// The shared words: each against a plain statement of its rule, over every
// byte where the rule is per byte, and tables for the rest.
#include "words/ascii.h"
#include "words/hex.h"
#include "words/masked_bytes.h"
#include "words/menu_letters.h"
#include "words/shown_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vpatcher {
namespace {

using ByteVector = std::vector<unsigned char>;

// A letter's variant is its distance from 'a', so 9 gives 'j' and 25 gives 'z', and the three
// functions must agree both ways. Variant 23 falls on 'x', the letter that leaveLetter holds too.
TEST(MenuLetters, LettersAndVariants) {
    struct Case { int variant; char letter; };
    for (const Case c : {Case{0, 'a'}, Case{1, 'b'}, Case{9, 'j'}, Case{23, 'x'}, Case{25, 'z'}}) {
        EXPECT_EQ(letterOf(c.variant), c.letter);
        EXPECT_EQ(variantLetter(c.variant), std::string(1, c.letter));
        EXPECT_EQ(variantOfLetter(c.letter), c.variant);
    }
    EXPECT_EQ(leaveLetter, 'x');
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop. Where char is signed, the cast also feeds in negative values, which must give -1 and
    // not a stray index.
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        if (byte < 'a' || byte > 'z') {
            EXPECT_EQ(variantOfLetter(c), -1) << byte;
        }
    }
}

TEST(Hex, DigitValueOfEveryByte) {
    const std::string lower = "0123456789abcdef", upper = "0123456789ABCDEF";
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        // A digit's value is its place in the string: 'B' is found at 11 in the upper row. The
        // digits '0' to '9' stand at the same place in both rows, so the second search cannot
        // spoil the first. The zero byte is not found, since std::string::find leaves out the
        // terminator.
        int expected = -1;
        if (lower.find(c) != std::string::npos) expected = static_cast<int>(lower.find(c));
        if (upper.find(c) != std::string::npos) expected = static_cast<int>(upper.find(c));
        EXPECT_EQ(hexDigitValue(c), expected) << byte;
    }
    // Values from 16 on show that just the low four bits count: 16 gives '0' and 31 gives 'f'.
    for (unsigned value = 0; value < 32; ++value) EXPECT_EQ(hexDigit(value), lower[value % 16]);
}

TEST(Hex, EveryByteThereAndBack) {
    ByteVector all;
    std::string expected;
    for (int byte = 0; byte < 256; ++byte) {
        all.push_back(static_cast<unsigned char>(byte));
        // High half first: byte 167 gives digits[10] and digits[7], so "a7".
        static const char digits[] = "0123456789abcdef";
        expected += digits[byte / 16];
        expected += digits[byte % 16];
    }
    EXPECT_EQ(hexText(all), expected);
    // The same bytes as chars: from 0x80 on they are negative where char is signed, and must still
    // come out as two digits each.
    EXPECT_EQ(hexText(std::string_view(reinterpret_cast<const char*>(all.data()), all.size())), expected);
    EXPECT_EQ(bytesFromHex(expected), all);
    std::string upper = expected;
    for (char& c : upper) c = asciiUpper(c);
    EXPECT_EQ(bytesFromHex(upper), all);
    EXPECT_EQ(hexText(ByteVector{}), "");
}

TEST(Hex, TextsThatAreNoBytes) {
    // Empty text is refused like odd lengths and foreign characters. So hexText of no bytes gives
    // "", but "" does not lead back to an empty vector.
    for (const char* text : {"", "0", "abc", "0g", "g0", " 0", "0x", "-1"})
        EXPECT_FALSE(bytesFromHex(text).has_value()) << text;
    EXPECT_EQ(bytesFromHex("00ff7F"), (ByteVector{0x00, 0xFF, 0x7F}));
}

TEST(Hex, NumbersInAGivenWidth) {
    struct Case { std::uint64_t value; int digits; const char* text; };
    // The width rules: short numbers are filled with zeros on the left, long ones lose their high
    // digits, so 0x12345 in four digits is "2345". Width 0 gives an empty text. The 16-digit cases
    // need the full 64 bits, top bit included.
    for (const Case c : {Case{0, 4, "0000"}, Case{0x1234, 4, "1234"}, Case{0xabc, 8, "00000abc"},
                         Case{0x12345, 4, "2345"}, Case{~std::uint64_t{0}, 16, "ffffffffffffffff"},
                         Case{0x8000000000000000u, 16, "8000000000000000"}, Case{0xab, 0, ""}, Case{5, 1, "5"}})
        EXPECT_EQ(hexNumber(c.value, c.digits), c.text) << c.text;
}

TEST(Ascii, OnlyAsciiLettersChangeCase) {
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        // Upper and lower case lie 32 apart in ASCII: 'A' is 65 and 'a' is 97. Bytes from 128 on
        // must pass unchanged, or the parts of a UTF-8 letter would be damaged.
        EXPECT_EQ(asciiLower(c), byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : c) << byte;
        EXPECT_EQ(asciiUpper(c), byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 32) : c) << byte;
    }
    EXPECT_EQ(asciiLowered("Patch.INI \xC3\x89t\xC3\xA9"), "patch.ini \xC3\x89t\xC3\xA9");
}

TEST(Ascii, SystemWordsBegunInLowerCase) {
    struct Case { const char* text; const char* shown; };
    // The second character decides: a capital there marks a name, so "EIO" stays, while "I/O
    // error" becomes "i/O error" because '/' is no capital. A lone "A" stays as well, and a word
    // that begins with a non-ASCII letter is left alone.
    for (const Case c : {Case{"No such file or directory", "no such file or directory"}, Case{"EIO", "EIO"},
                         Case{"ENOSPC: disk full", "ENOSPC: disk full"}, Case{"Is a directory", "is a directory"},
                         Case{"I/O error", "i/O error"}, Case{"A", "A"}, Case{"", ""},
                         Case{"already lower", "already lower"}, Case{"\xC3\x89tat", "\xC3\x89tat"}})
        EXPECT_EQ(lowerFirstUnlessName(c.text), c.shown) << c.text;
}

TEST(MaskedBytes, FixedPositionsDecide) {
    // A zero in the mask fixes a position: the block must hold the pattern's byte there, and the
    // merge writes that byte. Any other value, be it 1, 0x80 or 0xFF, frees it: the comparison
    // skips it and the merge keeps the block's byte. Mask {0, 1, 1} with block {4, 5, 6} and
    // pattern {1, 2, 3} is unequal at the first byte and merges to {1, 5, 6}.
    struct Case { ByteVector mask, block, pattern; bool equal; ByteVector merged; };
    const std::vector<Case> cases = {
        {{}, {}, {}, true, {}},
        {{0, 0, 0}, {1, 2, 3}, {1, 2, 3}, true, {1, 2, 3}},
        {{0, 0, 0}, {1, 2, 3}, {1, 2, 4}, false, {1, 2, 4}},
        {{0, 0, 0}, {9, 2, 3}, {1, 2, 3}, false, {1, 2, 3}},
        {{0, 1, 0}, {1, 9, 3}, {1, 2, 3}, true, {1, 9, 3}},
        {{0xFF, 0, 0x80}, {7, 2, 8}, {1, 2, 3}, true, {7, 2, 8}},
        {{1, 1, 1}, {4, 5, 6}, {1, 2, 3}, true, {4, 5, 6}},
        {{0, 1, 1}, {4, 5, 6}, {1, 2, 3}, false, {1, 5, 6}},
    };
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        EXPECT_EQ(maskedEqual(c.mask.data(), c.block.data(), c.pattern.data(), c.mask.size()), c.equal) << n;
        ByteVector out(c.mask.size());
        // The merge takes the pattern before the block, the comparison the block before the
        // pattern. Swapped arguments would still compile.
        maskedMerge(c.mask.data(), c.pattern.data(), c.block.data(), out.data(), out.size());
        EXPECT_EQ(out, c.merged) << n;
        // In place, as the installation writes over the block it read.
        ByteVector inPlace = c.block;
        // Block and output are the same memory here, so a free position must keep what it already
        // holds.
        maskedMerge(c.mask.data(), c.pattern.data(), inPlace.data(), inPlace.data(), inPlace.size());
        EXPECT_EQ(inPlace, c.merged) << n;
    }
    // Only the first length bytes count.
    const ByteVector mask = {0, 0}, block = {1, 2}, pattern = {1, 3};
    // The two blocks differ at index 1, just past the given length.
    EXPECT_TRUE(maskedEqual(mask.data(), block.data(), pattern.data(), 1));
}

TEST(ShownText, ControlBytesBecomeQuestionMarks) {
    std::string all, expected;
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
        // The bounds are exact: 0x1F is replaced, the blank 0x20 stays, 0x7F is replaced. Bytes
        // from 0x80 on stay, which keeps UTF-8 names whole.
        expected += byte < 0x20 || byte == 0x7F ? '?' : static_cast<char>(byte);
        EXPECT_EQ(isControlByte(static_cast<unsigned char>(byte)), byte < 0x20 || byte == 0x7F) << byte;
    }
    EXPECT_EQ(shownName(all), expected);
    EXPECT_EQ(shownName(""), "");
}

TEST(ShownText, LineBreaksAtTheEndsGo) {
    struct Case { const char* text; const char* shown; };
    // Just '\n' is stripped, and just at the two ends: "a\r\n" keeps its '\r', blanks stay, and a
    // break between two lines stays.
    for (const Case c : {Case{"", ""}, Case{"\n", ""}, Case{"\n\n\n", ""}, Case{"a", "a"}, Case{"a\n", "a"},
                         Case{"\n\na\nb\n\n", "a\nb"}, Case{"a\r\n", "a\r"}, Case{" a \n", " a "},
                         Case{"File x is in use\nPlan refused; nothing written\n",
                              "File x is in use\nPlan refused; nothing written"}})
        EXPECT_EQ(withoutLineBreaks(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace vpatcher
