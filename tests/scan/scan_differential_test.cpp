// The chunked scan against the window scan it replaces: for generated
// templates, masks, data and start offsets, every vector level this
// processor has must report the same variant, offset and number of progress
// marks, and the verification that follows must come out the same.
#include "patch/chunk_scanner.h"
#include "patch/masked_search.h"
#include "patch/simd_level.h"
#include "platform/binary_file.h"
#include "platform/fault_injection.h"
#include "reference/window_scan.h"
#include "scan/scan_cases.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;

struct ScanOutcome {
    int variant = -1;
    std::int64_t offset = -1;
    int marks = 0;
    bool confirmed = false;
    Bytes templateAfter;  // the found variant's template after verification
    Bytes blockAfter;     // the window's first half after verification
};

using ScanFunction = std::int16_t (*)(PatchSet&, InputFile&, std::int64_t&, const ProgressMarks&, SimdLevel);

std::int16_t reference(PatchSet& set, InputFile& stream, std::int64_t& offset, const ProgressMarks& marks,
                       SimdLevel) {
    return referenceScanTarget(set, stream, offset, [&marks] { marks(1); });
}

std::int16_t chunked(PatchSet& set, InputFile& stream, std::int64_t& offset, const ProgressMarks& marks,
                     SimdLevel level) {
    return scanInChunks(set, stream, offset, marks, level);
}

std::vector<SimdLevel> levels() {
    std::vector<SimdLevel> result;
    for (SimdLevel level : {SimdLevel::Portable, SimdLevel::Sse2, SimdLevel::Avx2})
        if (simdLevelSupported(level)) result.push_back(level);
    return result;
}

class ScanDifferential : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        folder_ = fs::temp_directory_path() / ("vpatcher-scan-" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(folder_);
        file_ = folder_ / "target.bin";
    }
    void TearDown() override { fs::remove_all(folder_); }

    void writeTarget(const Bytes& data) {
        std::ofstream out(file_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }

    // The window keeps bytes from an earlier use: here the first template,
    // so that fewer than L bytes behind the start make a hit on stale bytes.
    static PatchSet patchSetFor(const ScanCase& c) {
        PatchSet set;
        set.variantCount = c.variantCount;
        set.blockLength = c.length;
        set.templates = c.templates;
        set.mask = c.mask;
        set.window.assign(2 * static_cast<std::size_t>(c.length), 0x5A);
        if (!c.templates.empty()) std::copy(c.templates[0].begin(), c.templates[0].end(), set.window.begin());
        return set;
    }

    ScanOutcome run(const ScanCase& c, ScanFunction scan, SimdLevel level) {
        PatchSet set = patchSetFor(c);
        InputFile stream;
        EXPECT_TRUE(stream.open(file_.string()));
        ScanOutcome outcome;
        outcome.offset = c.start;
        outcome.variant = scan(
            set, stream, outcome.offset, [&outcome](std::int64_t count) { outcome.marks += static_cast<int>(count); },
            level);
        if (outcome.variant >= 0) {
            Bytes& pattern = set.templates[static_cast<std::size_t>(outcome.variant)];
            outcome.confirmed = verifyMatch(set, stream, pattern, outcome.offset) == 1;
            outcome.templateAfter = pattern;
            outcome.blockAfter.assign(set.window.begin(), set.window.begin() + c.length);
        }
        return outcome;
    }

    // Runs the case through both scans; returns the window scan's outcome.
    ScanOutcome expectSame(const ScanCase& c) {
        SCOPED_TRACE(c.name);
        writeTarget(c.data);
        ScanOutcome expected = run(c, reference, SimdLevel::Portable);
        for (SimdLevel level : levels()) {
            SCOPED_TRACE("level " + std::to_string(static_cast<int>(level)));
            ScanOutcome actual = run(c, chunked, level);
            EXPECT_EQ(actual.marks, expected.marks);
            EXPECT_EQ(actual.variant, expected.variant);
            EXPECT_EQ(actual.offset, expected.offset);
            EXPECT_EQ(actual.confirmed, expected.confirmed);
            EXPECT_EQ(actual.templateAfter, expected.templateAfter);
            EXPECT_EQ(actual.blockAfter, expected.blockAfter);
        }
        return expected;
    }

    fs::path folder_;
    fs::path file_;
};

// Templates, masks, data, start offsets and planted (often overlapping)
// matches of every kind at once.
TEST_F(ScanDifferential, RandomMixture) {
    CaseMaker maker(1);
    const Bytes alphabets[] = {allBytes(), letters("ACGT"), letters("AB"), letters(std::string("\x00\x01\xFF", 3))};
    const double variableShares[] = {0.0, 0.2, 0.5, 0.9, 1.0};
    for (int round = 0; round < 160; ++round) {
        std::size_t length = maker.chance(0.3) ? 1 + maker.below(8)
                             : maker.chance(0.7) ? 9 + maker.below(32)
                                                 : 41 + maker.below(260);
        const Bytes& alphabet = alphabets[maker.below(4)];
        double share = variableShares[maker.below(5)];
        ScanCase c = randomCase(maker, "random " + std::to_string(round), length, 1 + maker.below(10), alphabet, share);
        std::size_t size = maker.chance(0.8) ? maker.below(40000) : maker.below(150000);
        c.data = maker.bytes(size, alphabet);
        c.start = maker.chance(0.5) ? 0 : static_cast<std::int64_t>(maker.below(size + 20));
        std::size_t from = static_cast<std::size_t>(std::min<std::int64_t>(c.start, static_cast<std::int64_t>(size)));
        std::size_t at = from + maker.below(size - from + 1);
        for (std::size_t planted = maker.below(5); planted > 0; --planted) {
            plant(c.data, at, c.templates[maker.below(c.templates.size())], c.mask);
            at += maker.below(2 * length + 1);
            at -= std::min(at, maker.below(length + 1));
        }
        expectSame(c);
    }
}

// Blocks that straddle the boundaries between reads: the first reads are
// 4, 8, 16 and 32 KiB, the rest 64 KiB, so every read ends at a multiple of
// 4 KiB from the start offset.
TEST_F(ScanDifferential, MatchesStraddlingReads) {
    CaseMaker maker(2);
    for (std::size_t length : {1, 3, 16, 33, 1000, 4096}) {
        for (std::size_t pages : {1, 3, 15, 16, 31}) {
            const std::size_t boundary = 4096 * pages;
            for (std::size_t before : {std::size_t{0}, std::size_t{1}, length - 1}) {
                if (before > boundary) continue;
                ScanCase c = randomCase(maker, "L " + std::to_string(length) + " boundary " + std::to_string(boundary) +
                                                   " minus " + std::to_string(before),
                                        length, 2, allBytes(), 0.25);
                c.start = maker.chance(0.5) ? 0 : 777;
                std::size_t hit = static_cast<std::size_t>(c.start) + boundary - before;
                c.data = maker.bytes(hit + 2 * length + 100, allBytes());
                plant(c.data, hit, c.templates[1], c.mask);
                if (maker.chance(0.5)) plant(c.data, hit + 1 + maker.below(length), c.templates[0], c.mask);
                ScanOutcome outcome = expectSame(c);
                EXPECT_GE(outcome.variant, 0);
            }
        }
    }
}

// Several variants close together: the earliest window wins, within it the
// lowest variant anywhere in it, then that variant's leftmost match.
TEST_F(ScanDifferential, OverlappingVariants) {
    CaseMaker maker(3);
    for (int round = 0; round < 200; ++round) {
        std::size_t length = 1 + maker.below(24);
        const Bytes alphabet = round % 2 == 0 ? allBytes() : letters("AB");
        ScanCase c = randomCase(maker, "overlap " + std::to_string(round), length, 3 + maker.below(8), alphabet,
                                maker.chance(0.5) ? 0.0 : 0.3);
        c.data = maker.bytes(2000 + maker.below(3000), alphabet);
        c.start = static_cast<std::int64_t>(maker.below(50));
        std::size_t base = static_cast<std::size_t>(c.start) + maker.below(1500);
        for (std::size_t planted = 2 + maker.below(3); planted > 0; --planted)
            plant(c.data, base + maker.below(3 * length), c.templates[maker.below(c.templates.size())], c.mask);
        expectSame(c);
    }
}

// The end of the data near the last windows, short tails (a hit there is on
// the window's stale bytes and never confirmed), and start offsets at or
// after the end; with and without a block in the tail.
TEST_F(ScanDifferential, TailsAndStarts) {
    CaseMaker maker(4);
    for (std::size_t length : {1, 4, 16, 100}) {
        const std::size_t l = length;
        for (std::size_t behind : {std::size_t{0}, std::size_t{1}, l - 1, l, l + 1, 2 * l - 1, 2 * l, 2 * l + 1,
                                   99 * l - 1, 99 * l, 100 * l, 100 * l + 3, 101 * l, 200 * l + 1}) {
            for (std::int64_t start : {0, 13}) {
                for (bool blockAtEnd : {false, true}) {
                    ScanCase c = randomCase(maker, "L " + std::to_string(l) + " behind " + std::to_string(behind) +
                                                       " start " + std::to_string(start) + (blockAtEnd ? " block" : ""),
                                            l, 2, allBytes(), 0.2);
                    c.start = start;
                    c.data = maker.bytes(static_cast<std::size_t>(start) + behind, allBytes());
                    if (blockAtEnd && behind >= l) plant(c.data, c.data.size() - l, c.templates[1], c.mask);
                    expectSame(c);
                }
            }
        }
        for (std::size_t after : {0, 1, 1000}) {
            ScanCase c = randomCase(maker, "start after end " + std::to_string(after), l, 2, allBytes(), 0.2);
            c.data = maker.bytes(5000, allBytes());
            plant(c.data, 100, c.templates[0], c.mask);
            c.start = static_cast<std::int64_t>(c.data.size() + after);
            ScanOutcome outcome = expectSame(c);
            EXPECT_EQ(outcome.marks, 1);
        }
    }
}

// Every position variable, none variable, no variants at all, and fewer
// variants in use than templates loaded.
TEST_F(ScanDifferential, MaskAndCountExtremes) {
    CaseMaker maker(5);
    for (std::size_t length : {1, 2, 31, 32, 33, 500}) {
        for (std::int64_t start : {0, 5, 70000}) {
            ScanCase all = randomCase(maker, "all variable L " + std::to_string(length), length, 3, allBytes(), 1.0);
            all.data = maker.bytes(100000, allBytes());
            all.start = start;
            EXPECT_EQ(expectSame(all).variant, 0);

            ScanCase none = randomCase(maker, "none variable L " + std::to_string(length), length, 3, allBytes(), 0.0);
            none.data = maker.bytes(100000, allBytes());
            none.start = start;
            plant(none.data, 90000, none.templates[2], none.mask);
            plant(none.data, 95000, none.templates[1], none.mask);
            expectSame(none);

            ScanCase zero = none;
            zero.name = "no variants L " + std::to_string(length);
            zero.variantCount = 0;
            expectSame(zero);

            ScanCase fewer = none;
            fewer.name = "two of three variants L " + std::to_string(length);
            fewer.variantCount = 2;
            expectSame(fewer);
        }
    }
}

// Long blocks, up to the largest LENGTH, over random data.
TEST_F(ScanDifferential, LongBlocks) {
    CaseMaker maker(6);
    for (std::size_t length : {4095, 4096, 4097, 8191, 32767}) {
        for (int round = 0; round < 3; ++round) {
            ScanCase c = randomCase(maker, "L " + std::to_string(length) + " round " + std::to_string(round), length,
                                    round == 0 ? 1 : 3, allBytes(), round == 2 ? 0.5 : 0.05);
            c.data = maker.bytes(200000 + maker.below(50000), allBytes());
            c.start = static_cast<std::int64_t>(maker.below(3000));
            if (round > 0) plant(c.data, 60000 + maker.below(120000), c.templates[maker.below(3)], c.mask);
            if (round == 2) plant(c.data, 65536 - length / 2, c.templates[2], c.mask);
            expectSame(c);
        }
    }
}

// Low-entropy and periodic data with templates made of the same bytes: many
// positions pass the filter, long partial matches, and the fallback to
// two-way matching.
TEST_F(ScanDifferential, RepetitiveData) {
    CaseMaker maker(7);
    for (int round = 0; round < 24; ++round) {
        std::size_t length = std::vector<std::size_t>{8, 33, 64, 200}[static_cast<std::size_t>(round) % 4];
        ScanCase c = randomCase(maker, "four letters " + std::to_string(round), length, 1 + maker.below(10),
                                letters("ACGT"), round % 3 == 0 ? 0.0 : 0.25);
        c.data = maker.bytes(30000 + maker.below(40000), letters("ACGT"));
        if (round % 2 == 0) plant(c.data, c.data.size() - length - maker.below(100), c.templates.back(), c.mask);
        expectSame(c);
    }
    const std::string units[] = {"A", "AB", "AAB", "ABC"};
    for (int round = 0; round < 32; ++round) {
        const std::string& unit = units[static_cast<std::size_t>(round) % 4];
        std::size_t length = std::vector<std::size_t>{16, 64, 200, 333}[static_cast<std::size_t>(round / 4) % 4];
        ScanCase c;
        c.name = "period " + unit + " round " + std::to_string(round);
        c.length = static_cast<std::int16_t>(length);
        c.variantCount = static_cast<std::int16_t>(1 + maker.below(3));
        c.mask = maker.mask(length, round % 2 == 0 ? 0.0 : 0.1);
        for (int v = 0; v < c.variantCount; ++v) {
            Bytes pattern = periodic(unit, length, maker.below(unit.size()));
            // One byte out of the period, anywhere; sometimes one from outside.
            pattern[maker.below(length)] = maker.chance(0.8) ? static_cast<unsigned char>(unit[0] + 1) : 'Z';
            c.templates.push_back(pattern);
        }
        c.data = periodic(unit, 20000 + maker.below(20000));
        if (maker.chance(0.5))
            plant(c.data, c.data.size() - length - maker.below(3000), c.templates[maker.below(c.templates.size())],
                  c.mask);
        expectSame(c);
    }
}

// Runs of one byte broken at random places: every position passes the
// filter and fails at a different place, the search goes over to two-way
// matching, and the block may straddle the reads.
TEST_F(ScanDifferential, MovingFailures) {
    CaseMaker maker(14);
    for (int round = 0; round < 8; ++round) {
        std::size_t length = round % 2 == 0 ? 64 : 256;
        ScanCase c;
        c.name = "moving failures " + std::to_string(round);
        c.length = static_cast<std::int16_t>(length);
        c.variantCount = static_cast<std::int16_t>(1 + round % 3);
        c.mask = maker.mask(length, round < 4 ? 0.0 : 0.5);
        for (int v = 0; v < c.variantCount; ++v) c.templates.push_back(periodic("A", length));
        if (c.variantCount > 1) c.templates[0][length / 3] = 'C';
        c.data = periodic("A", 70000 + maker.below(30000));
        for (std::size_t at = maker.below(10); at < c.data.size(); at += 1 + maker.below(length / 8)) c.data[at] = 'C';
        std::size_t hit = round < 6 ? 61440 - length / 2 : c.data.size() - length;
        plant(c.data, hit, c.templates.back(), c.mask);
        EXPECT_GE(expectSame(c).variant, 0);
    }
}

// The test-only read failure after the first 64 KiB: a scan that has to read
// across it ends with readFailed at every level, even where the bytes before
// it hold a block (its window goes on behind the failure); one that is
// settled before it agrees with the window scan.
TEST_F(ScanDifferential, ReadFailureStopsTheScan) {
    CaseMaker maker(8);
    armFaults("input-read");
    for (std::size_t hit : {1000, 65536 - 16, 65536 - 8, 65536, 100000}) {
        for (std::int64_t start : {0, 65530, 65536}) {
            ScanCase c = randomCase(maker, "hit " + std::to_string(hit) + " start " + std::to_string(start), 16, 2,
                                    allBytes(), 0.25);
            c.data = maker.bytes(200000, allBytes());
            c.start = start;
            plant(c.data, hit, c.templates[1], c.mask);
            if (hit == 1000 && start == 0) {
                EXPECT_GE(expectSame(c).variant, 0);
                continue;
            }
            SCOPED_TRACE(c.name);
            writeTarget(c.data);
            for (SimdLevel level : levels()) {
                ScanOutcome outcome = run(c, chunked, level);
                EXPECT_EQ(outcome.variant, readFailed);
                EXPECT_EQ(outcome.offset, -1);
            }
        }
    }
    armFaults("");
}

// Marks are written while the scan reads, not all at its end.
TEST_F(ScanDifferential, MarksAppearDuringTheScan) {
    CaseMaker maker(9);
    ScanCase c = randomCase(maker, "marks", 16, 1, allBytes(), 0.25);
    c.data = maker.bytes(1 << 20, allBytes());
    writeTarget(c.data);
    PatchSet set = patchSetFor(c);
    InputFile stream;
    ASSERT_TRUE(stream.open(file_.string()));
    int marks = 0, marksBeforeEnd = 0;
    std::int64_t offset = 0;
    EXPECT_EQ(scanTarget(set, stream, offset, [&] {
                  ++marks;
                  if (!stream.ended()) ++marksBeforeEnd;
              }),
              -1);
    EXPECT_EQ(marks, ((1 << 20) / 16 + 99) / 100);
    EXPECT_GT(marksBeforeEnd, marks / 2);
}

// findMasked, the masked match within memory, against the restart search.
TEST(FindMasked, SameAsRestartSearch) {
    CaseMaker maker(10);
    const Bytes alphabets[] = {allBytes(), letters("AB"), letters("A")};
    for (int round = 0; round < 3000; ++round) {
        PatchSet set;
        std::size_t length = 1 + maker.below(round < 2000 ? 12 : 70);
        set.blockLength = static_cast<std::int16_t>(length);
        set.mask = maker.mask(length, std::vector<double>{0.0, 0.3, 1.0}[maker.below(3)]);
        const Bytes& alphabet = alphabets[maker.below(3)];
        Bytes pattern = maker.bytes(length, alphabet);
        Bytes data = maker.bytes(maker.below(300), alphabet);
        plant(data, maker.below(data.size() + 1), pattern, set.mask);
        std::int32_t size = static_cast<std::int32_t>(data.size());
        ASSERT_EQ(findMasked(set, data.data(), pattern.data(), size),
                  referenceFindMasked(set, data.data(), pattern.data(), size))
            << "round " << round;
    }
}

}  // namespace
