// The scan shared out to threads against the window scan: ranges far
// smaller than in the program, so that a small input is cut into many, with
// hits planted right at the cuts and across them, at every vector level and
// with one to four threads; the same variant, offset, bytes and marks. A
// view that cannot be read ends the scan with a failed read whichever thread
// has it, unless a hit before it settles the scan first.
#include "reference/window_scan.h"
#include "scan/block_search.h"
#include "scan/byte_source.h"
#include "scan/chunk_scanner.h"
#include "scan/matcher_cache.h"
#include "scan/scan_cases.h"
#include "scan/scan_threads.h"
#include "scan/kernel_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace vpatcher;

namespace threaded_scan {

// Where the threads take over: after the reads of 4, 8, 16, 32 and 64 KiB
// and the first view of the tests' sources, which give views of 80 KiB.
constexpr std::size_t viewWindow = 80 << 10;
constexpr std::size_t readsBeforeThreads = ((4 + 8 + 16 + 32 + 64) << 10) + viewWindow;
constexpr unsigned mostThreads = 4;

struct Outcome {
    ScanResult result;
    int marks = 0;
    int batches = 0;  // calls of the marks callback
    int ownViews = 0;  // views the scan's own thread had
};

// The scan alone, without the verification that reads the block again:
// the bytes a thread found are the ones compared.
Outcome scanThreaded(const ScanCase& c, const ScanThreads& threads, const KernelSet& level, std::int64_t failFrom = -1,
                     std::size_t window = viewWindow) {
    ViewSource source(c.data, window, -1, failFrom);
    MatcherCache cache(level);
    Outcome outcome;
    outcome.result = scanInChunks(
        patternsOf(c), source, c.start,
        [&outcome](std::int64_t count) {
            outcome.marks += static_cast<int>(count);
            ++outcome.batches;
        },
        cache, threads);
    outcome.ownViews = source.views;
    return outcome;
}

Outcome scanReference(const ScanCase& c) {
    MemorySource source(c.data);
    Outcome outcome;
    outcome.result = referenceScanWindows(patternsOf(c), source, c.start, [&outcome] { ++outcome.marks; });
    return outcome;
}

void expectSameOutcome(const Outcome& actual, const Outcome& expected) {
    EXPECT_EQ(actual.marks, expected.marks);
    EXPECT_EQ(actual.result.status, expected.result.status);
    EXPECT_EQ(actual.result.variant, expected.result.variant);
    EXPECT_EQ(actual.result.offset, expected.result.offset);
    EXPECT_EQ(actual.result.block, expected.result.block);
}

ScanThreads smallRanges(unsigned count, std::int64_t rangeBytes) {
    ScanThreads threads;
    threads.count = count;
    threads.threshold = 1;
    threads.rangeBytes = rangeBytes;
    return threads;
}

void expectSameAsReference(const ScanCase& c, std::int64_t rangeBytes, const KernelSet& level) {
    SCOPED_TRACE(c.name + ", ranges of " + std::to_string(rangeBytes));
    const Outcome expected = scanReference(c);
    for (unsigned count = 1; count <= mostThreads; ++count) {
        SCOPED_TRACE(std::to_string(count) + " threads");
        const Outcome actual = scanThreaded(c, smallRanges(count, rangeBytes), level);
        expectSameOutcome(actual, expected);
        // The threads took over after the first view.
        if (count > 1) {
            EXPECT_LE(actual.ownViews, 1);
        }
    }
}

// The first start position of each range after the first, as the scan cuts
// them: every rangeBytes (whole windows) from the start offset, one past.
std::vector<std::int64_t> cuts(const ScanCase& c, std::int64_t rangeBytes) {
    const std::int64_t l = c.length;
    const std::int64_t step = std::max<std::int64_t>(1, rangeBytes / l) * l;
    std::vector<std::int64_t> at;
    for (std::int64_t cut = c.start + step + 1; cut < static_cast<std::int64_t>(c.data.size()); cut += step)
        if (cut > c.start + static_cast<std::int64_t>(readsBeforeThreads)) at.push_back(cut);
    return at;
}

// Random templates and data with blocks planted around the cuts of the
// ranges: at a cut, just before it (a block reaching into the next range),
// a window before or after it, and lower variants behind a higher one in
// the same window.
class ThreadedScanDifferential : public AtEveryLevel {};

TEST_P(ThreadedScanDifferential, HitsAtTheCutsOfRanges) {
    CaseMaker maker(261);
    const Bytes alphabets[] = {allBytes(), letters("ACGT"), letters("AB")};
    for (int round = 0; round < 36; ++round) {
        const std::size_t length = maker.chance(0.4) ? 1 + maker.below(8) : maker.chance(0.8) ? 9 + maker.below(40)
                                                                                             : 100 + maker.below(200);
        const Bytes& alphabet = alphabets[maker.below(3)];
        const std::size_t variants = 1 + maker.below(length > 64 ? 3 : 10);
        ScanCase c = randomCase(maker, "round " + std::to_string(round), length, variants, alphabet,
                                maker.chance(0.5) ? 0.0 : 0.3);
        c.start = maker.chance(0.5) ? 0 : static_cast<std::int64_t>(maker.below(3000));
        c.data = maker.bytes(static_cast<std::size_t>(c.start) + readsBeforeThreads + 20000 + maker.below(60000),
                             alphabet);
        const std::int64_t rangeBytes = static_cast<std::int64_t>(length * (1 + maker.below(60)));
        const std::vector<std::int64_t> at = cuts(c, rangeBytes);
        const std::int64_t l = c.length;
        const std::int64_t shifts[] = {0, -1, 1, -l + 1, -l, l - 1, l, 2 * l + 1};
        if (!at.empty() && !maker.chance(0.15)) {
            const std::size_t first = maker.below(at.size());
            for (std::size_t cut = first; cut < std::min(at.size(), first + 3); ++cut) {
                const std::int64_t place = at[cut] + shifts[maker.below(8)];
                const std::size_t variant = maker.below(variants);
                plant(c.data, static_cast<std::size_t>(place), c.templates[variant], c.mask);
                // A lower variant later in the same window wins over it.
                if (variant > 0 && maker.chance(0.5))
                    plant(c.data, static_cast<std::size_t>(place + 1 + static_cast<std::int64_t>(maker.below(length))),
                          c.templates[maker.below(variant)], c.mask);
            }
        }
        expectSameAsReference(c, rangeBytes, level());
    }
}

// Ranges longer than the source's views: each range is searched through
// several views of its thread, the next where the last left off, L - 1
// bytes before its end; blocks on both sides of those edges.
TEST(ThreadedScan, RangesLongerThanViews) {
    CaseMaker maker(265);
    for (std::size_t length : {3, 40, 300}) {
        ScanCase c = randomCase(maker, "L " + std::to_string(length), length, 3, allBytes(), 0.2);
        c.data = maker.bytes(readsBeforeThreads + 500000, allBytes());
        const std::int64_t l = static_cast<std::int64_t>(length);
        const std::int64_t rangeBytes = 150000;
        const std::int64_t step = static_cast<std::int64_t>(viewWindow) - l + 1;
        const std::vector<std::int64_t> at = cuts(c, rangeBytes);
        ASSERT_GE(at.size(), 2u);
        for (const std::int64_t edge : {at[0] + step, at[1] + step}) {
            ScanCase planted = c;
            for (std::int64_t shift : {-l + 1, std::int64_t{-1}, std::int64_t{0}})
                plant(planted.data, static_cast<std::size_t>(edge + shift), c.templates[maker.below(3)], c.mask);
            SCOPED_TRACE("blocks at " + std::to_string(edge));
            const Outcome expected = scanReference(planted);
            ASSERT_EQ(expected.result.status, ScanStatus::Found);
            for (unsigned count = 2; count <= mostThreads; ++count) {
                const Outcome actual = scanThreaded(planted, smallRanges(count, rangeBytes), bestKernelSet());
                expectSameOutcome(actual, expected);
                EXPECT_EQ(actual.ownViews, 1);
            }
        }
    }
}

// Nothing found: the whole target goes by on every thread, and the marks
// come in several batches as the searched prefix grows, not all at the end.
TEST(ThreadedScan, MarksAsThePrefixGrows) {
    CaseMaker maker(262);
    ScanCase c = randomCase(maker, "none", 8, 2, letters("AB"), 0.0);
    c.templates[0] = letters("CCCCCCCC");
    c.templates[1] = letters("DDDDDDDD");
    c.data = maker.bytes(readsBeforeThreads + 200000, letters("AB"));
    const Outcome expected = scanReference(c);
    ASSERT_EQ(expected.result.status, ScanStatus::NotFound);
    const Outcome actual = scanThreaded(c, smallRanges(3, 4000), bestKernelSet());
    expectSameOutcome(actual, expected);
    // The first mark, one per chunk read before the threads, then one batch
    // per range at least every 100 windows.
    EXPECT_GT(actual.batches, 20);
}

// A byte that cannot be read where the threads search: a failed read
// whichever range holds it, first, middle or last, with any number of
// threads; a hit before it, in an earlier range, wins.
TEST(ThreadedScan, ViewThatCannotBeRead) {
    CaseMaker maker(263);
    ScanCase c = randomCase(maker, "fail", 12, 3, allBytes(), 0.2);
    c.data = maker.bytes(readsBeforeThreads + 120000, allBytes());
    const std::int64_t size = static_cast<std::int64_t>(c.data.size());
    const std::int64_t threadsFrom = static_cast<std::int64_t>(readsBeforeThreads);
    const std::int64_t places[] = {threadsFrom + 100, threadsFrom + 60007, size - 200};
    for (const std::int64_t failFrom : places)
        for (unsigned count = 1; count <= mostThreads; ++count) {
            SCOPED_TRACE("fails at " + std::to_string(failFrom) + ", " + std::to_string(count) + " threads");
            const Outcome failed = scanThreaded(c, smallRanges(count, 3000), bestKernelSet(), failFrom);
            EXPECT_EQ(failed.result.status, ScanStatus::ReadError);
            EXPECT_EQ(failed.result.offset, -1);
        }
    // Further than a view before the failure, the hit settles the scan.
    const std::int64_t failFrom = size - 200;
    plant(c.data, static_cast<std::size_t>(failFrom - 90000), c.templates[1], c.mask);
    const Outcome expected = scanReference(c);
    ASSERT_EQ(expected.result.status, ScanStatus::Found);
    for (unsigned count = 1; count <= mostThreads; ++count)
        expectSameOutcome(scanThreaded(c, smallRanges(count, 3000), bestKernelSet(), failFrom), expected);
}

// Below the threshold, and with one thread, the scan stays on its own
// thread, and finds the same.
TEST(ThreadedScan, ThresholdAndSingleThread) {
    CaseMaker maker(264);
    ScanCase c = randomCase(maker, "threshold", 16, 2, allBytes(), 0.25);
    c.data = maker.bytes(readsBeforeThreads + 50000, allBytes());
    plant(c.data, readsBeforeThreads + 30000, c.templates[1], c.mask);
    const Outcome expected = scanReference(c);
    ScanThreads high = smallRanges(4, 1000);
    high.threshold = 1 << 20;
    for (const ScanThreads& threads : {high, smallRanges(1, 1000), smallRanges(4, 1000)})
        expectSameOutcome(scanThreaded(c, threads, bestKernelSet()), expected);
}

TEST(ThreadedScan, ThreadCountFromTheHardware) {
    EXPECT_GE(hardwareThreads(), 1u);
    const unsigned most = std::min(hardwareThreads(), mostScanThreads);
    EXPECT_EQ(scanThreadsUpTo(0).count, most);
    EXPECT_EQ(scanThreadsUpTo(1).count, 1u);
    EXPECT_EQ(scanThreadsUpTo(100000).count, most);
}

VPATCHER_AT_EVERY_LEVEL(ThreadedScanDifferential);

}  // namespace threaded_scan
