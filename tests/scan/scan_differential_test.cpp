// The chunked scan against the window scan it replaces: for generated
// templates, masks, data and start offsets, every vector level this
// processor has must report the same variant, offset, bytes and number of
// progress marks, and the verification that follows must come out the same.
#include "reference/window_scan.h"
#include "scan/block_search.h"
#include "scan/byte_source.h"
#include "scan/chunk_scanner.h"
#include "scan/matcher_cache.h"
#include "scan/scan_cases.h"
#include "scan/kernel_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace vpatcher;

namespace {

struct ScanOutcome {
    ScanResult scan;      // the scan's hit, before verification
    ScanResult verified;  // what the verification of that hit made of it
    int marks = 0;
};

// The window scan with kernels null, else the chunked scan at that level.
ScanOutcome run(const ScanCase& c, ByteSource& source, const KernelSet* kernels) {
    const BlockPatterns patterns = patternsOf(c);
    ScanOutcome outcome;
    const ProgressMarks marks = [&outcome](std::int64_t count) { outcome.marks += static_cast<int>(count); };
    if (kernels == nullptr) {
        outcome.scan = referenceScanWindows(patterns, source, c.start, [&marks] { marks(1); });
    } else {
        MatcherCache cache(*kernels);
        outcome.scan = scanInChunks(patterns, source, c.start, marks, cache);
    }
    if (outcome.scan.status == ScanStatus::Found)
        outcome.verified = (kernels ? verifyBlock : referenceVerifyBlock)(patterns, source, outcome.scan.variant,
                                                                          outcome.scan.offset);
    return outcome;
}

ScanOutcome runReference(const ScanCase& c, ByteSource& source) { return run(c, source, nullptr); }

ScanOutcome runChunked(const ScanCase& c, ByteSource& source, const KernelSet& level) {
    return run(c, source, &level);
}

void expectSameResult(const ScanResult& actual, const ScanResult& expected) {
    EXPECT_EQ(actual.status, expected.status);
    EXPECT_EQ(actual.variant, expected.variant);
    EXPECT_EQ(actual.offset, expected.offset);
    EXPECT_EQ(actual.block, expected.block);
}

void expectSameOutcome(const ScanOutcome& actual, const ScanOutcome& expected) {
    EXPECT_EQ(actual.marks, expected.marks);
    expectSameResult(actual.scan, expected.scan);
    expectSameResult(actual.verified, expected.verified);
}

// Runs the case through both scans over the case's data in memory; returns
// the window scan's outcome.
ScanOutcome expectSame(const ScanCase& c, const KernelSet& level) {
    SCOPED_TRACE(c.name);
    MemorySource source(c.data);
    ScanOutcome expected = runReference(c, source);
    expectSameOutcome(runChunked(c, source, level), expected);
    if (&level != &bestKernelSet()) return expected;
    // The one call the run makes: the scan at the best level, then the
    // verification.
    MemorySource again(c.data);
    expectSameResult(findBlock(patternsOf(c), again, c.start, [](std::int64_t) {}),
                     expected.scan.status == ScanStatus::Found ? expected.verified : expected.scan);
    return expected;
}

// The scan over views (as of a mapped file) against the window scan over
// reads: the same outcome, marks included.
void expectSameThroughViews(const ScanCase& c, ViewSource& views, const KernelSet& level) {
    MemorySource source(c.data);
    expectSameOutcome(runChunked(c, views, level), runReference(c, source));
}

// Where the views of a scan begin: the first where the reads end, each next
// one where the last left off, L - 1 bytes before its end.
std::vector<std::int64_t> viewStarts(const ScanCase& c, std::size_t window) {
    ScanCase probe = c;
    probe.variantCount = 0;  // finds nothing, so it looks at every view
    ViewSource views(probe.data, window);
    runChunked(probe, views, bestKernelSet());
    std::vector<std::int64_t> starts;
    const std::int64_t step = static_cast<std::int64_t>(window) - c.length + 1;
    for (int k = 0; k < views.views; ++k) starts.push_back(views.firstViewAt + k * step);
    return starts;
}

class ScanDifferential : public AtEveryLevel {};

// Templates, masks, data, start offsets and planted (often overlapping)
// matches of every kind at once.
TEST_P(ScanDifferential, RandomMixture) {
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
        expectSame(c, level());
    }
}

// Blocks that straddle the boundaries between reads: the first reads are
// 4, 8, 16 and 32 KiB, the rest 64 KiB, so every read ends at a multiple of
// 4 KiB from the start offset.
TEST_P(ScanDifferential, MatchesStraddlingReads) {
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
                ScanOutcome outcome = expectSame(c, level());
                EXPECT_GE(outcome.scan.variant, 0);
            }
        }
    }
}

// Several variants close together: the earliest window wins, within it the
// lowest variant anywhere in it, then that variant's leftmost match.
TEST_P(ScanDifferential, OverlappingVariants) {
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
        expectSame(c, level());
    }
}

// The end of the data near the last windows, short tails (fewer than L
// bytes behind the start find nothing), and start offsets at or after the
// end; with and without a block in the tail.
TEST_P(ScanDifferential, TailsAndStarts) {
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
                    expectSame(c, level());
                }
            }
        }
        for (std::size_t after : {0, 1, 1000}) {
            ScanCase c = randomCase(maker, "start after end " + std::to_string(after), l, 2, allBytes(), 0.2);
            c.data = maker.bytes(5000, allBytes());
            plant(c.data, 100, c.templates[0], c.mask);
            c.start = static_cast<std::int64_t>(c.data.size() + after);
            ScanOutcome outcome = expectSame(c, level());
            EXPECT_EQ(outcome.marks, 1);
        }
    }
}

// Every position variable, none variable, no variants at all, and fewer
// variants in use than templates loaded.
TEST_P(ScanDifferential, MaskAndCountExtremes) {
    CaseMaker maker(5);
    for (std::size_t length : {1, 2, 31, 32, 33, 500}) {
        for (std::int64_t start : {0, 5, 70000}) {
            ScanCase all = randomCase(maker, "all variable L " + std::to_string(length), length, 3, allBytes(), 1.0);
            all.data = maker.bytes(100000, allBytes());
            all.start = start;
            EXPECT_EQ(expectSame(all, level()).scan.variant, 0);

            ScanCase none = randomCase(maker, "none variable L " + std::to_string(length), length, 3, allBytes(), 0.0);
            none.data = maker.bytes(100000, allBytes());
            none.start = start;
            plant(none.data, 90000, none.templates[2], none.mask);
            plant(none.data, 95000, none.templates[1], none.mask);
            expectSame(none, level());

            ScanCase zero = none;
            zero.name = "no variants L " + std::to_string(length);
            zero.variantCount = 0;
            expectSame(zero, level());

            ScanCase fewer = none;
            fewer.name = "two of three variants L " + std::to_string(length);
            fewer.variantCount = 2;
            expectSame(fewer, level());
        }
    }
}

// Long blocks, up to the largest LENGTH, over random data.
TEST_P(ScanDifferential, LongBlocks) {
    CaseMaker maker(6);
    for (std::size_t length : {4095, 4096, 4097, 8191, 32767}) {
        for (int round = 0; round < 3; ++round) {
            ScanCase c = randomCase(maker, "L " + std::to_string(length) + " round " + std::to_string(round), length,
                                    round == 0 ? 1 : 3, allBytes(), round == 2 ? 0.5 : 0.05);
            c.data = maker.bytes(200000 + maker.below(50000), allBytes());
            c.start = static_cast<std::int64_t>(maker.below(3000));
            if (round > 0) plant(c.data, 60000 + maker.below(120000), c.templates[maker.below(3)], c.mask);
            if (round == 2) plant(c.data, 65536 - length / 2, c.templates[2], c.mask);
            expectSame(c, level());
        }
    }
}

// Low-entropy and periodic data with templates made of the same bytes: many
// positions pass the filter, long partial matches, and the fallback to
// two-way matching.
TEST_P(ScanDifferential, RepetitiveData) {
    CaseMaker maker(7);
    for (int round = 0; round < 24; ++round) {
        std::size_t length = std::vector<std::size_t>{8, 33, 64, 200}[static_cast<std::size_t>(round) % 4];
        ScanCase c = randomCase(maker, "four letters " + std::to_string(round), length, 1 + maker.below(10),
                                letters("ACGT"), round % 3 == 0 ? 0.0 : 0.25);
        c.data = maker.bytes(30000 + maker.below(40000), letters("ACGT"));
        if (round % 2 == 0) plant(c.data, c.data.size() - length - maker.below(100), c.templates.back(), c.mask);
        expectSame(c, level());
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
        expectSame(c, level());
    }
}

// Runs of one byte broken at random places: every position passes the
// filter and fails at a different place, the search goes over to two-way
// matching, and the block may straddle the reads.
TEST_P(ScanDifferential, MovingFailures) {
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
        EXPECT_GE(expectSame(c, level()).scan.variant, 0);
    }
}

// Two variants identical at every fixed position (they differ only where
// the mask is variable, or not at all) over runs of one byte broken at
// random places, which send the lower one to two-way matching while the
// higher one stays with the filter for a while: wherever one matches the
// other matches at the same position, and the lowest-numbered variant must
// win there, as in the window scan.
TEST_P(ScanDifferential, TiedVariantsAfterTwoWay) {
    CaseMaker maker(16);
    for (int round = 0; round < 48; ++round) {
        std::size_t length = round % 3 == 0 ? 64 : round % 3 == 1 ? 128 : 256;
        ScanCase c;
        c.name = "tied variants " + std::to_string(round);
        c.length = static_cast<std::int16_t>(length);
        c.variantCount = static_cast<std::int16_t>(2 + round % 2);
        c.mask = maker.mask(length, round % 4 < 2 ? 0.0 : 0.3);
        for (int v = 0; v < c.variantCount; ++v) {
            Bytes pattern = periodic("A", length);
            for (std::size_t k = 0; k < length; ++k)
                if (c.mask[k] != 0) pattern[k] = static_cast<unsigned char>('a' + v);
            c.templates.push_back(pattern);
        }
        // With three, the tied pair is 1 and 2; variant 0 holds a byte that
        // the data lacks at a fixed position, and never matches.
        const VariantIndex firstTied = c.variantCount - 2;
        if (firstTied == 1) {
            std::size_t k = maker.below(length);
            while (c.mask[k] != 0) k = (k + 1) % length;
            c.templates[0][k] = 'Z';
        }
        c.data = periodic("A", 40000 + maker.below(60000));
        for (std::size_t at = maker.below(10); at < c.data.size(); at += 1 + maker.below(length / 8)) c.data[at] = 'C';
        const std::size_t hit = 2000 + maker.below(c.data.size() - length - 2000);
        plant(c.data, hit, c.templates.back(), c.mask);
        c.start = static_cast<std::int64_t>(maker.below(hit));
        EXPECT_EQ(expectSame(c, level()).scan.variant, firstTied);
    }
}

// Reads fail from 64 KiB on, as at a bad sector: a scan that has to read
// across that point ends with ReadError at every level, even where the bytes
// before it hold a block (the scan reads ahead in large chunks); one settled
// before it, or over data that ends before it, agrees with the window scan.
TEST_P(ScanDifferential, ReadFailureStopsTheScan) {
    CaseMaker maker(8);
    for (std::size_t size : {200000, 60000}) {
        for (std::size_t hit : {1000, 65536 - 16, 65536 - 8, 65536, 100000}) {
            for (std::int64_t start : {0, 65530, 65536}) {
                ScanCase c = randomCase(maker,
                                        "size " + std::to_string(size) + " hit " + std::to_string(hit) + " start " +
                                            std::to_string(start),
                                        16, 2, allBytes(), 0.25);
                c.data = maker.bytes(size, allBytes());
                c.start = start;
                plant(c.data, hit, c.templates[1], c.mask);
                SCOPED_TRACE(c.name);
                FailingSource source(c.data, 65536);
                const bool settledBefore = size < 65536 || (hit == 1000 && start == 0);
                if (settledBefore) {
                    ScanOutcome expected = runReference(c, source);
                    EXPECT_NE(expected.scan.status, ScanStatus::ReadError);
                    expectSameOutcome(runChunked(c, source, level()), expected);
                    continue;
                }
                ScanOutcome actual = runChunked(c, source, level());
                EXPECT_EQ(actual.scan.status, ScanStatus::ReadError);
                EXPECT_EQ(actual.scan.variant, noVariant);
                EXPECT_EQ(actual.scan.offset, -1);
                EXPECT_TRUE(actual.scan.block.empty());
                EXPECT_EQ(findBlock(patternsOf(c), source, c.start, [](std::int64_t) {}).status,
                          ScanStatus::ReadError);
            }
        }
    }
}

// A source whose reads fail once a number of them succeeded.
class FailingAfterReads final : public ByteSource {
public:
    FailingAfterReads(const Bytes& data, int reads) : memory_(data), left_(reads) {}
    SourceRead readAt(std::int64_t offset, unsigned char* buffer, std::size_t count) override {
        if (left_ == 0) return {0, true};
        --left_;
        return memory_.readAt(offset, buffer, count);
    }

private:
    MemorySource memory_;
    int left_;
};

// The verification reads the block again: when that read fails, the hit is
// neither confirmed nor refused.
TEST(ScanSearch, VerificationReadFailure) {
    CaseMaker maker(11);
    ScanCase c = randomCase(maker, "verification", 16, 2, allBytes(), 0.25);
    c.data = maker.bytes(3000, allBytes());
    plant(c.data, 700, c.templates[1], c.mask);
    const BlockPatterns patterns = patternsOf(c);
    FailingAfterReads scanOnly(c.data, 1);  // the scan's single read of 4 KiB
    ScanResult scan = scanInChunks(patterns, scanOnly, 0, [](std::int64_t) {});
    ASSERT_EQ(scan.status, ScanStatus::Found);
    EXPECT_EQ(scan.offset, 700);
    EXPECT_EQ(verifyBlock(patterns, scanOnly, scan.variant, scan.offset).status, ScanStatus::ReadError);
    FailingAfterReads again(c.data, 1);
    ScanResult found = findBlock(patterns, again, 0, [](std::int64_t) {});
    EXPECT_EQ(found.status, ScanStatus::ReadError);
    EXPECT_EQ(found.offset, -1);
}

// Blocks at, across and next to the places where one view ends and the next
// begins, where the reads give way to the views, and in the last bytes,
// which are read again; views of a few sizes, none a multiple of the page.
TEST_P(ScanDifferential, BlocksAroundViews) {
    CaseMaker maker(17);
    for (std::size_t length : {16, 33, 300, 4096, 32767}) {
        for (std::size_t window : {std::size_t{65536}, std::size_t{65536 + 4093}, std::size_t{150001}}) {
            ScanCase c = randomCase(maker, "L " + std::to_string(length) + " window " + std::to_string(window),
                                    length, 3, allBytes(), 0.25);
            c.start = maker.chance(0.5) ? 0 : 777;
            c.data = maker.bytes(static_cast<std::size_t>(c.start) + 140000 + 3 * window + maker.below(9000), allBytes());
            const std::vector<std::int64_t> starts = viewStarts(c, window);
            ASSERT_GE(starts.size(), 3u) << c.name;
            std::vector<std::int64_t> places = {starts.back() + static_cast<std::int64_t>(window),
                                                static_cast<std::int64_t>(c.data.size() - length),
                                                static_cast<std::int64_t>(c.data.size() - length - viewPadding)};
            const std::int64_t l = static_cast<std::int64_t>(length);
            for (std::int64_t boundary : starts)
                for (std::int64_t shift : {-l, -l + 1, -l / 2, std::int64_t{-1}, std::int64_t{0}, std::int64_t{1}})
                    places.push_back(boundary + shift);
            for (std::int64_t at : places) {
                ScanCase planted = c;
                planted.name += " block at " + std::to_string(at);
                SCOPED_TRACE(planted.name);
                const std::size_t variant = maker.below(3);
                plant(planted.data, static_cast<std::size_t>(at), planted.templates[variant], planted.mask);
                // Now and then a lower variant right behind it, in the same window.
                if (variant > 0 && maker.chance(0.5))
                    plant(planted.data, static_cast<std::size_t>(at) + 1 + maker.below(length),
                          planted.templates[variant - 1], planted.mask);
                ViewSource views(planted.data, window);
                expectSameThroughViews(planted, views, level());
            }
        }
    }
}

// Instance after instance, as a run with multiple instances goes through a
// target: each search from behind the last block, through views, with the
// matcher kept from one search to the next, finds what the window scan
// finds.
TEST_P(ScanDifferential, InstancesThroughViewsWithTheMatcherKept) {
    CaseMaker maker(18);
    for (int round = 0; round < 6; ++round) {
        const std::size_t length = round % 2 == 0 ? 16 : 200;
        ScanCase c = randomCase(maker, "instances " + std::to_string(round), length, 1 + maker.below(10),
                                round < 4 ? allBytes() : letters("ACGT"), 0.2);
        c.data = maker.bytes(600000 + maker.below(100000), round < 4 ? allBytes() : letters("ACGT"));
        for (std::size_t at = maker.below(1000); at + length < c.data.size(); at += 1 + maker.below(400000))
            plant(c.data, at, c.templates[maker.below(c.templates.size())], c.mask);
        const BlockPatterns patterns = patternsOf(c);
        MatcherCache cache(level());
        std::int64_t start = 0;
        int viewsSeen = 0;
        for (int instance = 1;; ++instance) {
            SCOPED_TRACE(c.name + " instance " + std::to_string(instance));
            MemorySource memory(c.data);
            int expectedMarks = 0, marks = 0;
            const ScanResult expected =
                referenceFindBlock(patterns, memory, start, [&expectedMarks] { ++expectedMarks; });
            ViewSource views(c.data, 70001);
            const ScanResult actual = findBlock(
                patterns, views, start, [&marks](std::int64_t count) { marks += static_cast<int>(count); }, cache);
            EXPECT_EQ(marks, expectedMarks);
            expectSameResult(actual, expected);
            viewsSeen += views.views;
            if (expected.status != ScanStatus::Found || actual.status != ScanStatus::Found) break;
            start = expected.offset + c.length;
        }
        EXPECT_GT(viewsSeen, 0);
    }
}

// The kept matcher serves only the very bytes it was built from: templates
// and a mask changed in place between two searches (as a reload does) are
// searched as they are now, and so is another length.
TEST(ScanSearch, KeptMatcherFollowsChangedPatterns) {
    CaseMaker maker(20);
    ScanCase c = randomCase(maker, "changed patterns", 16, 3, allBytes(), 0.25);
    c.data = maker.bytes(50000, allBytes());
    plant(c.data, 30000, c.templates[2], c.mask);
    MatcherCache cache;
    auto search = [&](const ScanCase& now) {
        MemorySource source(now.data);
        return findBlock(patternsOf(now), source, 0, [](std::int64_t) {}, cache);
    };
    auto expectAsReference = [&](const ScanCase& now) {
        SCOPED_TRACE(now.name);
        MemorySource source(now.data);
        expectSameResult(search(now), referenceFindBlock(patternsOf(now), source, 0, [] {}));
    };
    expectAsReference(c);
    expectAsReference(c);  // kept
    ScanCase changedTemplate = c;
    changedTemplate.name = "a template changed";
    plant(changedTemplate.data, 20000, c.templates[1], c.mask);
    changedTemplate.templates[1][5] ^= 0x40;  // no longer matches what was planted
    expectAsReference(changedTemplate);
    ScanCase changedMask = changedTemplate;
    changedMask.name = "the mask changed";
    changedMask.mask[5] = 1;  // the changed byte is variable now: the block matches again
    expectAsReference(changedMask);
    EXPECT_EQ(search(changedMask).offset, 20000);
    ScanCase shorter = changedMask;
    shorter.name = "a shorter block";
    shorter.length = 12;
    expectAsReference(shorter);
    ScanCase fewer = c;
    fewer.name = "fewer variants";
    fewer.variantCount = 2;
    expectAsReference(fewer);
}

// A view that could not be read in full: a scan that reaches it ends with
// ReadError, even where the view holds a block, or the bytes it showed
// instead would match; one settled before it agrees with the window scan.
TEST_P(ScanDifferential, ViewFailureStopsTheScan) {
    CaseMaker maker(19);
    const std::size_t window = 100000;
    for (int failing : {0, 1}) {
        for (int hitView : {-1, 0, 1, 2}) {
            ScanCase c = randomCase(maker, "view " + std::to_string(failing) + " fails, block in view " +
                                               std::to_string(hitView),
                                    16, 2, allBytes(), 0.25);
            c.data = maker.bytes(600000, allBytes());
            const std::vector<std::int64_t> starts = viewStarts(c, window);
            ASSERT_GE(starts.size(), 3u);
            const std::int64_t at = hitView < 0 ? 1000 : starts[static_cast<std::size_t>(hitView)] + 5000;
            plant(c.data, static_cast<std::size_t>(at), c.templates[1], c.mask);
            SCOPED_TRACE(c.name);
            ViewSource views(c.data, window, failing);
            ScanOutcome actual = runChunked(c, views, level());
            if (hitView < failing) {
                MemorySource memory(c.data);
                ScanOutcome expected = runReference(c, memory);
                EXPECT_EQ(actual.marks, expected.marks);
                expectSameResult(actual.scan, expected.scan);
                continue;
            }
            EXPECT_EQ(actual.scan.status, ScanStatus::ReadError);
            EXPECT_EQ(actual.scan.offset, -1);
            EXPECT_TRUE(actual.scan.block.empty());
        }
    }
}

// A source that tells how far the reads have gone.
class WatchedSource final : public ByteSource {
public:
    explicit WatchedSource(const Bytes& data) : memory_(data) {}
    SourceRead readAt(std::int64_t offset, unsigned char* buffer, std::size_t count) override {
        SourceRead got = memory_.readAt(offset, buffer, count);
        reached = std::max(reached, offset + static_cast<std::int64_t>(got.count));
        return got;
    }
    std::int64_t reached = 0;

private:
    MemorySource memory_;
};

// Marks are written while the scan reads, not all at its end.
TEST(ScanSearch, MarksAppearDuringTheScan) {
    CaseMaker maker(9);
    ScanCase c = randomCase(maker, "marks", 16, 1, allBytes(), 0.25);
    c.data = maker.bytes(1 << 20, allBytes());
    WatchedSource source(c.data);
    int marks = 0, marksBeforeEnd = 0;
    EXPECT_EQ(findBlock(patternsOf(c), source, 0,
                        [&] {
                            ++marks;
                            if (source.reached < static_cast<std::int64_t>(c.data.size())) ++marksBeforeEnd;
                        })
                  .status,
              ScanStatus::NotFound);
    EXPECT_EQ(marks, ((1 << 20) / 16 + 99) / 100);
    EXPECT_GT(marksBeforeEnd, marks / 2);
}

VPATCHER_AT_EVERY_LEVEL(ScanDifferential);

}  // namespace
