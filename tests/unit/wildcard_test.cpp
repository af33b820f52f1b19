#include "platform/path.h"
#include "platform/wildcard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace vpatcher;

namespace {

struct MatchCase {
    std::string pattern;
    std::string name;
    bool matches;
};

TEST(MatchWildcard, StarQuestionMarkAndLetterCase) {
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

TEST(MatchWildcard, DotStarAlsoMatchesANameWithoutADot) {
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
                EXPECT_NE(compareNames(l, r), compareNames(r, l)) << "\"" << l << "\" and \"" << r << "\"";
            }
        }
    }
    EXPECT_TRUE(compareNames("", "a"));
    EXPECT_TRUE(compareNames("a", "a.b"));
    EXPECT_TRUE(compareNames("\xC9", "\xE9"));  // unfolded bytes
}

TEST(NativePath, BackslashIsASeparator) {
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
    const Case cases[] = {
        {"*.bin", 0},       {"dir/*.bin", 4},       {"dir\\*.bin", 4}, {"a\\b/c*", 4},
        {"a/b\\c*", 4},     {"dir/", 4},            {"/abs", 1},       {"VEL\\BIN\\V?.EXE", 8},
        {"", 0},            {"x/y/z/name.bin", 6},
    };
    for (const Case& c : cases) EXPECT_EQ(directoryPartLength(c.mask), c.length) << c.mask;
}

}  // namespace
