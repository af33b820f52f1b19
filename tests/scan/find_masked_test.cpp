// findMasked, the masked match within memory: chosen cases, and the same
// answers as the restart search of the reference.
#include "reference/window_scan.h"
#include "scan/find_masked.h"
#include "scan/scan_cases.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace vpatcher;

namespace {

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

struct FindCase {
    std::string data;
    std::string pattern;
    std::string mask;  // empty: no variable positions
    std::int32_t expected;
};

TEST(FindMasked, SmallestMatchingStart) {
    // The explicit count keeps the zero bytes: without it v1 would stop after one byte and v4
    // would be empty, which the loop below takes for a mask without variable positions.
    const std::string v1 = std::string("\1\0\0\0", 4), v4 = std::string("\0\0\0\1", 4);
    const FindCase cases[] = {
        {"WXYZ", "WXYZ", "", 0},
        {"WXY", "WXYZ", "", -1},
        {"", "WXYZ", "", -1},
        {"WXYA", "WXYZ", "", -1},
        {"WWXYZ", "WXYZ", "", 1},
        {"WXWXYZ", "WXYZ", "", 2},
        {"WXYWXYZ", "WXYZ", "", 3},
        {"WXYZWXYZ", "WXYZ", "", 0},
        {"ABABAC", "ABAC", "", 2},
        {"AAAAB", "AAAB", "", 1},
        {"--WXY", "WXYZ", "", -1},
        {"aXYZ", "?XYZ", v1, 0},
        {"-aXYZ", "?XYZ", v1, 1},
        {"XYZ", "?XYZ", v1, -1},
        {"--WXY", "WXY?", v4, -1},
        {"--WXYq", "WXY?", v4, 2},
        {"WXY\xFF", "WXY?", v4, 0},
        {"abc", "????", std::string(4, '\1'), -1},
        {"abcd", "????", std::string(4, '\1'), 0},
        {"abcdefgh", "????", std::string(4, '\1'), 0},
        {std::string(5, '\0'), std::string(4, '\0'), "", 0},
        {std::string("\0\0\0\1", 4) + "WXYZ", std::string(4, '\0'), "", -1},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE("\"" + c.pattern + "\" in \"" + c.data + "\"");
        const Bytes pattern = bytes(c.pattern);
        // The mask's size is what tells findMasked L, so a case without variable positions still
        // needs one zero for each pattern byte.
        const Bytes mask = c.mask.empty() ? Bytes(pattern.size(), 0) : bytes(c.mask);
        // Exactly length bytes, so that a read beyond them is caught.
        Bytes data = bytes(c.data);
        EXPECT_EQ(findMasked(mask, data.data(), pattern.data(), static_cast<std::int32_t>(data.size())), c.expected);
    }
}

TEST(FindMasked, LooksOnlyBelowLength) {
    const Bytes pattern = bytes("WXYZ"), mask(4, 0);
    const Bytes data = bytes("xxWXYZ");
    // The match at 2 covers bytes 2 to 5. Length 5 leaves only the starts 0 and 1, although the
    // buffer itself holds the sixth byte; length 6 admits start 2.
    EXPECT_EQ(findMasked(mask, data.data(), pattern.data(), 5), -1);
    EXPECT_EQ(findMasked(mask, data.data(), pattern.data(), 6), 2);
    EXPECT_EQ(findMasked(mask, data.data(), pattern.data(), 0), -1);
}

TEST(FindMasked, SameAsRestartSearch) {
    CaseMaker maker(10);
    const Bytes alphabets[] = {allBytes(), letters("AB"), letters("A")};
    for (int round = 0; round < 3000; ++round) {
        // The first 2000 rounds keep L at 12 or less, the last 1000 go up to 70.
        std::size_t length = 1 + maker.below(round < 2000 ? 12 : 70);
        const Bytes mask = maker.mask(length, std::vector<double>{0.0, 0.3, 1.0}[maker.below(3)]);
        const Bytes& alphabet = alphabets[maker.below(3)];
        Bytes pattern = maker.bytes(length, alphabet);
        Bytes data = maker.bytes(maker.below(300), alphabet);
        // The data may be shorter than the pattern, or the place too near its end; plant then
        // changes nothing, so rounds without a planted match are covered too. The + 1 allows the
        // place right at the end and keeps the bound above zero for empty data.
        plant(data, maker.below(data.size() + 1), pattern, mask);
        std::int32_t size = static_cast<std::int32_t>(data.size());
        // The data may hold a match before the planted one, so the expected position comes from
        // the reference and not from the place planted.
        ASSERT_EQ(findMasked(mask, data.data(), pattern.data(), size),
                  referenceFindMasked(mask.data(), static_cast<std::int32_t>(length), data.data(), pattern.data(), size))
            << "round " << round;
    }
}

}  // namespace
