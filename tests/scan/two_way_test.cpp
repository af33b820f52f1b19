// Two-way matching against a plain search: every occurrence, in order, for
// needles and texts chosen to hit its hard cases (periodic needles, small
// alphabets, needles longer than the skip can help with).
#include "scan/two_way.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace vpatcher;

namespace {

using Text = std::vector<unsigned char>;

// Tries every start, so overlapping occurrences are all listed, in rising order: "aab" in
// "aaabaabaaab" gives 1, 4, 8. The bound adds to j instead of subtracting from the text's size,
// which would wrap round for a needle longer than the text.
std::vector<std::size_t> occurrencesPlain(const Text& needle, const Text& text) {
    std::vector<std::size_t> found;
    for (std::size_t j = 0; j + needle.size() <= text.size(); ++j)
        if (std::equal(needle.begin(), needle.end(), text.begin() + static_cast<std::ptrdiff_t>(j))) found.push_back(j);
    return found;
}

// The needle is prepared once, and one cursor carries the place reached from call to call. The
// loop ends only at twoWayNone, so a cursor that stood still after a hit would keep it running.
std::vector<std::size_t> occurrencesTwoWay(const Text& needle, const Text& text) {
    TwoWayNeedle prepared;
    prepareTwoWay(prepared, needle.data(), needle.size());
    TwoWayCursor cursor;
    std::vector<std::size_t> found;
    for (;;) {
        std::size_t at = twoWayNext(prepared, needle.data(), text.data(), text.size(), cursor);
        if (at == twoWayNone) return found;
        found.push_back(at);
    }
}

Text fromString(const std::string& s) { return Text(s.begin(), s.end()); }

// The unit may be cut short at the end: 501 bytes of "ab" end in an 'a'. It must not be empty, as
// its size is the divisor.
Text repeat(const std::string& unit, std::size_t length) {
    Text text;
    while (text.size() < length) text.push_back(static_cast<unsigned char>(unit[text.size() % unit.size()]));
    return text;
}

TEST(TwoWay, FixedCases) {
    struct Case {
        std::string needle;
        Text text;
    };
    // "abababab" in 501 bytes of "ab" matches at each even start up to 492, each hit sharing six
    // bytes with the next. The last two texts are shorter than their needles.
    const Case cases[] = {
        {"a", fromString("aaaa")},
        {"ab", fromString("abababab")},
        {"aab", fromString("aaabaabaaab")},
        {"abaab", fromString("abaabaabaababaab")},
        {"aaaaaaab", repeat("a", 300)},
        {"aaaaaaab", repeat("aaaaaaab", 300)},
        {"abababac", repeat("ab", 500)},
        {"abababab", repeat("ab", 501)},
        {"abcabcabd", repeat("abcabcabcabcabcabcabcabd", 600)},
        {"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzza", repeat("z", 2000)},
        {"ba", fromString("b")},
        {"xyz", Text{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needle);
        Text needle = fromString(c.needle);
        EXPECT_EQ(occurrencesTwoWay(needle, c.text), occurrencesPlain(needle, c.text));
    }
}

// Small alphabets give many partial matches and periodic needles; the texts
// are built partly from copies of the needle so that occurrences overlap.
TEST(TwoWay, RandomSmallAlphabets) {
    // The fixed seed gives the same rounds on each run, so a failure can be repeated.
    std::mt19937_64 random(20240611);
    for (int round = 0; round < 4000; ++round) {
        // With one letter, needle and text are all 'a' and every start that fits matches.
        const int letters = 1 + static_cast<int>(random() % 3);
        const std::size_t needleLength = 1 + random() % (round < 3000 ? 12 : 80);
        Text needle(needleLength);
        for (unsigned char& byte : needle) byte = static_cast<unsigned char>('a' + random() % letters);
        Text text;
        const std::size_t textLength = random() % 400;
        while (text.size() < textLength) {
            // Appends 1 to needleLength bytes from the needle's front, so the text can end up to
            // needleLength - 1 bytes past textLength.
            if (random() % 3 == 0)
                text.insert(text.end(), needle.begin(),
                            needle.begin() + static_cast<std::ptrdiff_t>(1 + random() % needleLength));
            else
                text.push_back(static_cast<unsigned char>('a' + random() % letters));
        }
        SCOPED_TRACE(std::string(needle.begin(), needle.end()) + " in " + std::string(text.begin(), text.end()));
        ASSERT_EQ(occurrencesTwoWay(needle, text), occurrencesPlain(needle, text));
    }
}

}  // namespace
