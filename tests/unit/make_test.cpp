// vpatch-make's reading of its command line and its learning of the mask.
#include "make/command_line.h"
#include "make/samples.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vpatcher;

namespace {

// An offset that was not given stays nullopt, which is different from an offset of 0. The split is
// at the last "@", so "a@1@2" means offset 2 in the file "a@1", and the sample keeps the whole
// argument in text.
TEST(MakeSample, FileAndOffset) {
    struct Case {
        const char* text;
        const char* file;
        std::optional<std::int64_t> offset;
    };
    const Case cases[] = {
        {"core.bin@4096", "core.bin", 4096},
        {"core.bin@0x1000", "core.bin", 4096},
        {"core.bin@0X1a", "core.bin", 26},
        {"core.bin@0", "core.bin", 0},
        {"core.bin", "core.bin", std::nullopt},
        // Only a digit after the last "@" begins an offset.
        {"user@host.bin", "user@host.bin", std::nullopt},
        {"a@1@2", "a@1", 2},
        {"dir@x/core.bin@7", "dir@x/core.bin", 7},
        {"core.bin@9223372036854775807", "core.bin", INT64_MAX},
    };
    for (const Case& c : cases) {
        SampleRequest sample;
        std::string fault;
        ASSERT_TRUE(parseSample(c.text, sample, fault)) << c.text << ": " << fault;
        EXPECT_EQ(sample.file, c.file) << c.text;
        EXPECT_EQ(sample.offset, c.offset) << c.text;
        EXPECT_EQ(sample.text, c.text);
    }
}

TEST(MakeSample, UnusableOffsetOrNoFile) {
    for (const char* text : {"core.bin@", "core.bin@12x", "core.bin@0x", "core.bin@0xg", "core.bin@1 ",
                             "core.bin@9223372036854775808", "@5", ""}) {
        SampleRequest sample;
        std::string fault;
        EXPECT_FALSE(parseSample(text, sample, fault)) << text;
        EXPECT_FALSE(fault.empty()) << text;
    }
}

// Both ends belong to the range, and a lone position is a range of one, so "5" gives 5 to 5. Each
// end may be decimal or hexadecimal; a range that runs backwards or lacks an end is refused.
TEST(MakeRange, FromToOrOnePosition) {
    struct Case {
        const char* text;
        bool usable;
        std::int64_t from, to;
    };
    const Case cases[] = {
        {"8-11", true, 8, 11}, {"5", true, 5, 5},   {"0x8-0xb", true, 8, 11}, {"3-3", true, 3, 3},
        {"11-8", false, 0, 0}, {"-3", false, 0, 0}, {"3-", false, 0, 0},      {"a-b", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        PositionRange range;
        std::string fault;
        EXPECT_EQ(parseRange(c.text, range, fault), c.usable) << c.text;
        // The zeros in the refused rows are only fillers: nothing is promised about the range
        // after a fault.
        if (c.usable) {
            EXPECT_EQ(range.from, c.from) << c.text;
            EXPECT_EQ(range.to, c.to) << c.text;
        }
    }
}

TEST(MakeCommandLine, VariantTakesSamplesUpToTheNextOption) {
    const char* arguments[] = {"vpatch-make", "--variant", "A b", "x.bin@1", "-y.bin", "--length", "4",
                               "--variant", "--C", "z.bin", "--out", "d"};
    // The argument count is written by hand and has to match the array, program name included; a
    // changed array needs a changed count.
    ParsedCommandLine parsed = parseCommandLine(12, arguments);
    ASSERT_EQ(parsed.fault, "");
    ASSERT_EQ(parsed.request.variants.size(), 2u);
    EXPECT_EQ(parsed.request.variants[0].name, "A b");
    // A single dash does not end the list of samples, so "-y.bin" is still a file of the first
    // variant; "--length" is what ends it.
    ASSERT_EQ(parsed.request.variants[0].samples.size(), 2u);
    EXPECT_EQ(parsed.request.variants[0].samples[1].file, "-y.bin");
    // A designation may begin with dashes: it is the argument after --variant.
    EXPECT_EQ(parsed.request.variants[1].name, "--C");
    EXPECT_EQ(parsed.request.length, 4);
    EXPECT_EQ(parsed.request.out, "d");
}

TEST(MakeCommandLine, FromPairMakesTwoVariants) {
    const char* arguments[] = {"vpatch-make", "--from-pair", "old.bin", "new.bin", "--out", ".", "--names", "Old,New"};
    ParsedCommandLine parsed = parseCommandLine(8, arguments);
    ASSERT_EQ(parsed.fault, "");
    // No length was given, and the request says so by leaving it unset instead of filling in a
    // number.
    EXPECT_FALSE(parsed.request.length);
    ASSERT_EQ(parsed.request.variants.size(), 2u);
    // The names are split at the comma and go to the files in order: the first to the original,
    // the second to the changed one.
    EXPECT_EQ(parsed.request.variants[0].name, "Old");
    EXPECT_EQ(parsed.request.variants[1].name, "New");
    EXPECT_EQ(parsed.request.original, "old.bin");
    EXPECT_EQ(parsed.request.changed, "new.bin");
}

// Letters are lowered, digits kept, and each run of other characters becomes one dash, with none
// at either end: "  Pro++ 2.0 " gives "pro-2-0". When nothing is left, as with the non-ASCII bytes
// in the last case, the index picks a letter instead, 0 giving "a" and 2 giving "c".
TEST(MakeTemplateName, FromTheDesignation) {
    EXPECT_EQ(derivedTemplateName("Standard edition", 0), "standard-edition.tpl");
    EXPECT_EQ(derivedTemplateName("  Pro++ 2.0 ", 1), "pro-2-0.tpl");
    EXPECT_EQ(derivedTemplateName("ENTERPRISE", 2), "enterprise.tpl");
    EXPECT_EQ(derivedTemplateName("", 0), "variant-a.tpl");
    EXPECT_EQ(derivedTemplateName("\xc3\x84\xc3\x96", 2), "variant-c.tpl");
}

Bytes bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(MakeMask, VariableWhereSamplesOfOneVariantDiffer) {
    // Variant 0: its second sample differs at 1, its third at 3; variant 1
    // differs at 5; the single sample of variant 2 teaches nothing, and
    // position 0 differs only between variants.
    const std::vector<std::vector<Bytes>> blocks = {
        {bytes("ABCDEFGH"), bytes("AXCDEFGH"), bytes("ABCYEFGH")},
        {bytes("QBCDEFGH"), bytes("QBCDEZGH")},
        {bytes("RRRRRRRR")},
    };
    // In the mask 1 marks a variable position and 0 one that must match.
    EXPECT_EQ(learnMask(blocks, 8, {}), (Bytes{0, 1, 0, 1, 0, 1, 0, 0}));
    // Positions given as ranges are added to the learned ones, ends included: 6, 7 and 0 join 1, 3
    // and 5.
    EXPECT_EQ(learnMask(blocks, 8, {{6, 7}, {0, 0}}), (Bytes{1, 1, 0, 1, 0, 1, 1, 1}));
    // Neighbouring positions are joined wherever they came from: the learned 5 and the given 6 and
    // 7 are listed as "5-7".
    EXPECT_EQ(positionList(learnMask(blocks, 8, {{6, 7}})), "1, 3, 5-7");
    EXPECT_EQ(positionList(Bytes(4, 0)), "none");
    EXPECT_EQ(positionList(Bytes(4, 1)), "0-3");
}

}  // namespace
