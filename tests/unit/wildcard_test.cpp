/*
 * Checks how file masks are matched against names, how names are ordered, and how paths with
 * either separator are split and converted. The matcher is tested first with tables of hand-picked
 * cases, then with random ones whose expected result comes from a slow recursive matcher written
 * out here. That reference leaves out the special rule for a ".*" ending, so the random test skips
 * such patterns and a table of its own covers them.
 */
#include "platform/path.h"
#include "platform/wildcard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace vpatcher;

namespace {

// Shared by the matcher's tables. Both strings are raw bytes and need not be valid UTF-8.
struct MatchCase {
    std::string pattern;
    std::string name;
    bool matches;
};

TEST(MatchWildcard, StarQuestionMarkAndLetterCase) {
    // Some rows need the star to try again: for "*ab" on "aab", taking nothing fails at the second
    // a, and taking one a succeeds. "a*b*c" fails on "aXcYb" because no c follows the b. Brackets
    // are plain characters.
    const MatchCase cases[] = {
        {"*", "abc", true},
        {"*", "a.b.c", true},
        {"*", "", true},
        {"**", "abc", true},
        {"", "", true},
        {"", "a", false},
        {"abc", "abc", true},
        {"abc", "ABC", true},
        {"AbC", "aBc", true},
        {"abc", "abcd", false},
        {"abcd", "abc", false},
        {"?", "a", true},
        {"?", "", false},
        {"?", "ab", false},
        {"a?c", "abc", true},
        {"a?c", "a.c", true},
        {"a?c", "ac", false},
        {"??", "ab", true},
        {"*.bin", "target.bin", true},
        {"*.bin", "TARGET.BIN", true},
        {"*.BIN", "target.bin", true},
        {"*.bin", "target.bin.bak", false},
        {"*.bin", "targetbin", false},
        {"*.bin", ".bin", true},
        {"*.ex?", "run.exe", true},
        {"*.ex?", "run.ex", false},
        {"*a*", "bab", true},
        {"*a*", "bbb", false},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "abc", true},
        {"a*b*c", "aXcYb", false},
        {"*ab", "aab", true},
        {"*ab", "abab", true},
        {"*ab", "aba", false},
        {"v*.dat", "v1.2.dat", true},
        {"a[1]", "a[1]", true},
        {"a[1]", "a1", false},
        {"\xC9", "\xE9", false},  // only ASCII letters fold
        {"\xE9", "\xE9", true},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(matchWildcard(c.pattern, c.name), c.matches) << "\"" << c.pattern << "\" on \"" << c.name << "\"";
}

// "?" takes one whole UTF-8 character, or one byte that starts none; "*"
// never ends inside a character.
TEST(MatchWildcard, QuestionMarkTakesOneCharacter) {
    // In "\xC3(" the second byte is 0x28, not a continuation byte, so each byte counts as one
    // character. "?.*" matches the lone omega through the rule for names without a dot: only "?"
    // is left to match.
    const MatchCase cases[] = {
        {"?.bin", "\xCE\xA9.bin", true},             // Greek capital omega, 2 bytes
        {"??.bin", "\xCE\xA9.bin", false},
        {"?", "\xE2\x82\xAC", true},                // euro sign, 3 bytes
        {"?", "\xF0\x9F\x98\x80", true},            // 4 bytes
        {"??", "\xF0\x9F\x98\x80", false},
        {"*??", "\xE2\x82\xAC", false},             // "*" does not stop inside the euro sign
        {"*??", "a\xE2\x82\xAC", true},
        {"*?", "\xE2\x82\xAC", true},
        {"?", "\xE9", true},                        // a Latin-1 byte on its own
        {"??", "\xC3(", true},                      // a lead byte without its continuation
        {"?", "\xC3(", false},
        {"?", "\xC0\x80", false},                   // an overlong form is two bytes
        {"??", "\xED\xA0\x80", false},              // a surrogate is three bytes
        {"???", "\xED\xA0\x80", true},
        {"?", "\xF4\x90\x80\x80", false},           // beyond U+10FFFF
        {"?", "\xE2\x82", false},                   // cut short
        {"x?z", "x\xD0\xA4z", true},
        {"\xD0\xA4?", "\xD0\xA4\xD0\xB0", true},        // "\xD0\xA4" literal, then one character
        {"?.*", "\xCE\xA9", true},
        {"?", "\xE0\xA0\x80", true},                // U+0800, the first of three bytes
        {"?", "\xE0\x9F\xBF", false},               // its overlong form
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(matchWildcard(c.pattern, c.name), c.matches) << "\"" << c.pattern << "\" on \"" << c.name << "\"";
    // A character cut short by the name's end, whatever bytes follow it in memory.
    const std::string_view cut("\xE2\x82\xAC", 2);
    // Counting the third byte of the literal would make one whole character and turn both results
    // round.
    EXPECT_FALSE(matchWildcard("?", cut));
    EXPECT_TRUE(matchWildcard("??", cut));
}

// The plain definition: a character is the longest prefix that decodes as
// one well-formed UTF-8 code point, or a single byte; "*" takes any number
// of characters, "?" exactly one, other bytes match themselves (ASCII
// letters in either case).
std::size_t referenceCharacter(const std::string& name, std::size_t at) {
    // Needs at to lie inside the name; at the very end it would still return 1 and carry the
    // caller past it. A lead byte fits at most one of the three lengths.
    for (std::size_t length = 4; length >= 2; --length) {
        if (name.size() - at < length) continue;
        const unsigned char lead = static_cast<unsigned char>(name[at]);
        const unsigned leadBits = length == 2 ? 0xC0 : length == 3 ? 0xE0 : 0xF0;
        const unsigned leadMask = length == 2 ? 0xE0 : length == 3 ? 0xF0 : 0xF8;
        if ((lead & leadMask) != leadBits) continue;
        // Keeps the payload bits of the lead byte. For CE A9 that is 0x0E, and the loop makes
        // (0x0E << 6) | 0x29 = 0x3A9.
        std::uint32_t point = lead & ~leadMask & 0xFF;
        bool continuation = true;
        for (std::size_t i = 1; i < length; ++i) {
            const unsigned char byte = static_cast<unsigned char>(name[at + i]);
            continuation = continuation && (byte & 0xC0) == 0x80;
            point = (point << 6) | (byte & 0x3F);
        }
        // The smallest value that needs this length, which rules out overlong forms: E0 9F BF
        // decodes to 0x7FF, below 0x800. ED A0 80 gives the surrogate 0xD800 and F4 90 80 80 gives
        // 0x110000, so both also fall back to single bytes.
        const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (continuation && point >= least && point <= 0x10FFFF && !(point >= 0xD800 && point <= 0xDFFF))
            return length;
    }
    return 1;
}

// Tells whether the pattern from p on matches the whole name from n on. Trying every star length
// can grow steeply with several stars, which is bearable only because the inputs are short.
bool referenceMatch(const std::string& pattern, std::size_t p, const std::string& name, std::size_t n) {
    if (p == pattern.size()) return n == name.size();
    if (pattern[p] == '*') {
        // Tries no characters first, then one more whole character each time. The end is tested
        // after the attempt, so the star may take everything, and before the step, so no character
        // is sought past the end.
        for (std::size_t k = n;; k += referenceCharacter(name, k)) {
            if (referenceMatch(pattern, p + 1, name, k)) return true;
            if (k == name.size()) return false;
        }
    }
    // Must come before the reads of name[n] below; only stars can match nothing, and they are
    // dealt with above.
    if (n == name.size()) return false;
    if (pattern[p] == '?') return referenceMatch(pattern, p + 1, name, n + referenceCharacter(name, n));
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // A literal moves on by one byte, even into the middle of a character: "\xCE?" matches
    // "\xCE\xA9", as the A9 left over counts as one character.
    return lower(pattern[p]) == lower(name[n]) && referenceMatch(pattern, p + 1, name, n + 1);
}

TEST(MatchWildcard, AgreesWithThePlainDefinition) {
    // Pieces that make characters whole, cut short or stray.
    const std::vector<std::string> namePieces = {"a", "B", ".", "\xCE\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                                 "\xCE", "\xA9", "\x82", "\xE9", "\xED\xA0\x80", "\xC0\x80",
                                                 "\xE0\xA0\x80", "\xE0\x9F\xBF", "\xF4\x90\x80\x80"};
    const std::vector<std::string> patternPieces = {"*", "?", "a", "b", ".", "\xCE", "\xA9", "\xCE\xA9", "\xE2"};
    // The fixed seed repeats the same rounds on the same standard library, so a mismatch can be
    // reproduced.
    std::mt19937 random(21);
    for (int round = 0; round < 20000; ++round) {
        std::string name, pattern;
        // Zero pieces are possible here and for the pattern, so empty strings are compared too.
        for (int i = std::uniform_int_distribution<int>(0, 5)(random); i > 0; --i)
            name += namePieces[std::uniform_int_distribution<std::size_t>(0, namePieces.size() - 1)(random)];
        for (int i = std::uniform_int_distribution<int>(0, 4)(random); i > 0; --i)
            pattern += patternPieces[std::uniform_int_distribution<std::size_t>(0, patternPieces.size() - 1)(random)];
        // Without the ".*" ending, which has a rule of its own.
        if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") continue;
        ASSERT_EQ(matchWildcard(pattern, name), referenceMatch(pattern, 0, name, 0))
            << "\"" << pattern << "\" on \"" << name << "\"";
    }
}

TEST(MatchWildcard, DotStarAlsoMatchesANameWithoutADot) {
    // "data.*" matches "data" because, with no dot in the name, the part before ".*" may match
    // alone. "b.a" has a dot, so "*a.*" needs a dot after an a and fails. The rule is for the
    // ending ".*" alone: "*." and "*.?" do not get it.
    const MatchCase cases[] = {
        {"*.*", "abc", true},
        {"*.*", "a.b", true},
        {"*.*", "a.b.c", true},
        {"*.*", ".profile", true},
        {"data.*", "data", true},
        {"DATA.*", "data", true},
        {"data.*", "data.x", true},
        {"data.*", "data.", true},
        {"data.*", "datax", false},
        {"data.*", "dat", false},
        {"data.*", "other", false},
        {"data.*", "other.x", false},
        {"v?.*", "v1", true},
        {"*a.*", "b.a", false},  // a name with a dot gets no second chance
        {"*a.*", "ba", true},
        {"v?.*", "v12", false},
        {"*.", "abc", false},
        {"*.?", "abc", false},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(matchWildcard(c.pattern, c.name), c.matches) << "\"" << c.pattern << "\" on \"" << c.name << "\"";
}

TEST(HasWildcard, StarOrQuestionMark) {
    EXPECT_TRUE(hasWildcard("*.bin"));
    EXPECT_TRUE(hasWildcard("a?"));
    EXPECT_FALSE(hasWildcard("dir/name.bin"));
    EXPECT_FALSE(hasWildcard(""));
}

TEST(CompareNames, AscendingWithoutRegardToCaseTiesByBytes) {
    std::vector<std::string> names = {"b", "file9", "A", "Z", "a1", "_x", "a", "B", "file10", "abc", "ABD", "Abc"};
    std::sort(names.begin(), names.end(),
              [](const std::string& l, const std::string& r) { return compareNames(l, r); });
    // "_x" leads because letters compare as lower case: the underscore is 0x5F, below a (0x61) but
    // above Z (0x5A). Digits compare as characters, which puts "file10" before "file9". "A" and
    // "a" tie once folded, and the smaller byte goes first.
    const std::vector<std::string> expected = {"_x", "A",  "a", "a1",     "Abc",   "abc",
                                               "ABD", "B", "b", "file10", "file9", "Z"};
    EXPECT_EQ(names, expected);
}

TEST(CompareNames, StrictOrder) {
    const std::string names[] = {"", "a", "A", "a.b", "A.B", "ab", "\xE9", "\xC9"};
    for (const std::string& l : names) {
        EXPECT_FALSE(compareNames(l, l)) << l;
        for (const std::string& r : names) {
            if (l != r) {
                // For two different names exactly one direction may be true. Names that differ
                // only in case must therefore not count as equal, or sorting could leave them in
                // either order.
                EXPECT_NE(compareNames(l, r), compareNames(r, l)) << "\"" << l << "\" and \"" << r << "\"";
            }
        }
    }
    EXPECT_TRUE(compareNames("", "a"));
    EXPECT_TRUE(compareNames("a", "a.b"));
    EXPECT_TRUE(compareNames("\xC9", "\xE9"));  // unfolded bytes
}

TEST(NativePath, BackslashIsASeparator) {
    // Only the separators change, byte for byte; the ".." in the next case is kept and not
    // resolved.
    EXPECT_EQ(nativePath("dir\\sub\\f.bin"), "dir/sub/f.bin");
    EXPECT_EQ(nativePath("..\\f.bin"), "../f.bin");
    EXPECT_EQ(nativePath("a/b\\c"), "a/b/c");
    EXPECT_EQ(nativePath("plain.bin"), "plain.bin");
    EXPECT_EQ(nativePath(""), "");
}

TEST(DirectoryPartLength, UpToTheLastSeparatorOfEitherKind) {
    struct Case {
        std::string mask;
        std::size_t length;
    };
    // The length includes the separator, so it is also where the name part begins:
    // "VEL\\BIN\\V?.EXE" gives 4 + 4 = 8. With mixed separators the later one counts, and without
    // any the length is 0.
    const Case cases[] = {
        {"*.bin", 0},       {"dir/*.bin", 4},       {"dir\\*.bin", 4}, {"a\\b/c*", 4},
        {"a/b\\c*", 4},     {"dir/", 4},            {"/abs", 1},       {"VEL\\BIN\\V?.EXE", 8},
        {"", 0},            {"x/y/z/name.bin", 6},
    };
    for (const Case& c : cases) EXPECT_EQ(directoryPartLength(c.mask), c.length) << c.mask;
}

}  // namespace
