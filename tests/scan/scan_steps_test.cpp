// The chunked scan's steps, each alone: the feed of bytes, the window rule
// over bytes that arrive in pieces, and the progress marks.
#include "scan/hit_search.h"
#include "scan/multi_matcher.h"
#include "scan/progress_tally.h"
#include "scan/scan_cases.h"
#include "scan/scan_feed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace vpatcher;

namespace {

// A source that notes each read it was asked for, and hands views out
// through the source it wraps.
class NotedSource final : public ByteSource {
public:
    NotedSource(ByteSource& inner, std::size_t preferred) : inner_(inner), preferred_(preferred) {}
    SourceRead readAt(std::int64_t offset, unsigned char* buffer, std::size_t count) override {
        reads.push_back({offset, count});
        return inner_.readAt(offset, buffer, count);
    }
    SourceView viewAt(std::int64_t offset, std::size_t minimum) override {
        ++viewsAsked;
        return inner_.viewAt(offset, minimum);
    }
    std::size_t preferredReadBytes() const override { return preferred_; }

    struct Read {
        std::int64_t offset;
        std::size_t count;
    };
    std::vector<Read> reads;
    int viewsAsked = 0;

private:
    ByteSource& inner_;
    std::size_t preferred_;
};

constexpr std::size_t padding = 64;

struct Fed {
    std::vector<FedBytes> steps;
    bool failed = false;
};

// Drives the feed as the scan does when it finds nothing: each next step
// from the first start position at which no whole block fitted.
Fed feedAll(ScanFeed& feed, const Bytes& data, std::int64_t start, std::size_t length) {
    Fed fed;
    std::int64_t from = 0;
    for (int guard = 0; guard < 10000; ++guard) {
        const FedBytes bytes = feed.next(from);
        if (bytes.failed) {
            fed.failed = true;
            return fed;
        }
        fed.steps.push_back(bytes);
        // What the feed holds is the data's, from the position asked.
        EXPECT_EQ(bytes.position, from);
        const std::size_t at = static_cast<std::size_t>(start + bytes.position);
        EXPECT_LE(at + bytes.count, data.size());
        if (bytes.count > 0) {
            EXPECT_EQ(std::memcmp(bytes.data, data.data() + at, bytes.count), 0) << "at " << at;
        }
        if (!bytes.viewed) {
            for (std::size_t k = 0; k < padding; ++k) EXPECT_EQ(bytes.data[bytes.count + k], 0) << "padding " << k;
        }
        if (bytes.ended) {
            EXPECT_EQ(at + bytes.count, data.size());
            return fed;
        }
        from = bytes.position + static_cast<std::int64_t>(wholeBlockStarts(bytes.count, length));
    }
    ADD_FAILURE() << "the feed never ended";
    return fed;
}

// Reads only: 4 KiB first, doubling up to a chunk, then reads that end at
// multiples of 4 KiB in the source; L - 1 bytes kept from one to the next.
TEST(ScanFeed, ReadsGrowThenEndAligned) {
    struct Case {
        std::int64_t start;
        std::size_t length;
        std::size_t size;
    };
    const Case cases[] = {{0, 1, 300000}, {0, 16, 300000}, {777, 16, 400000}, {5, 5000, 250000}, {0, 16, 3000},
                          {0, 16, 4096}, {100, 40, 100}, {0, 16, 0}};
    CaseMaker maker(3);
    for (const Case& c : cases) {
        SCOPED_TRACE("start " + std::to_string(c.start) + " L " + std::to_string(c.length) + " size " +
                     std::to_string(c.size));
        const Bytes data = maker.bytes(c.size, allBytes());
        MemorySource memory(data);
        NotedSource source(memory, 65536);
        ScanFeed feed(source, c.start, c.length, padding);
        ASSERT_EQ(feed.chunkBytes(), 65536u);
        const Fed fed = feedAll(feed, data, c.start, c.length);
        ASSERT_FALSE(fed.failed);
        std::size_t expected = 4096;
        bool grown = false;
        for (std::size_t k = 0; k < source.reads.size(); ++k) {
            const NotedSource::Read read = source.reads[k];
            if (!grown) {
                EXPECT_EQ(read.count, expected) << "read " << k;
                grown = expected == 65536;
                expected *= 2;
            } else {
                EXPECT_EQ((read.offset + static_cast<std::int64_t>(read.count)) % 4096, 0) << "read " << k;
            }
            // No byte is passed over: a read goes on where the last ended,
            // or (where no view was given after all) earlier, at the bytes
            // still wanted.
            if (k > 0) {
                EXPECT_LE(read.offset, source.reads[k - 1].offset + static_cast<std::int64_t>(source.reads[k - 1].count));
            }
        }
        EXPECT_EQ(source.viewsAsked, grown && source.reads.size() > 5 ? 1 : 0);
    }
}

// With views: after a whole chunk was read, each step a view from the
// position asked, until there is none (near the end), then reads again.
TEST(ScanFeed, ViewsAfterAWholeChunkThenReads) {
    CaseMaker maker(4);
    for (std::size_t length : {1, 16, 4096}) {
        for (std::size_t view : {65536, 100001}) {
            SCOPED_TRACE("L " + std::to_string(length) + " views of " + std::to_string(view));
            const Bytes data = maker.bytes(700000, allBytes());
            ViewSource views(data, view);
            NotedSource source(views, 65536);
            ScanFeed feed(source, 333, length, padding);
            const Fed fed = feedAll(feed, data, 333, length);
            ASSERT_FALSE(fed.failed);
            std::size_t viewed = 0, readAfter = 0;
            for (const FedBytes& bytes : fed.steps) {
                if (bytes.viewed) {
                    ++viewed;
                    EXPECT_EQ(readAfter, 0u) << "a view after reads went back to reading";
                    EXPECT_GE(bytes.count, feed.chunkBytes());
                } else if (viewed > 0) {
                    ++readAfter;
                }
            }
            EXPECT_GE(viewed, 3u);
            EXPECT_GE(readAfter, 1u);  // the last bytes, where views end
            EXPECT_EQ(views.firstViewAt, 333 + 4096 + 8192 + 16384 + 32768 + 65536 -
                                             static_cast<std::int64_t>(length) + 1);
        }
    }
}

// A source whose views are shorter than asked for: they are not taken, the
// bytes are read instead.
class ShortViews final : public ByteSource {
public:
    explicit ShortViews(const Bytes& data) : data_(data), memory_(data) {}
    SourceRead readAt(std::int64_t offset, unsigned char* buffer, std::size_t count) override {
        return memory_.readAt(offset, buffer, count);
    }
    SourceView viewAt(std::int64_t offset, std::size_t minimum) override {
        const std::size_t from = static_cast<std::size_t>(offset);
        if (from + minimum + viewPadding > data_.size()) return {};
        return {data_.data() + from, minimum - 1};
    }

private:
    const Bytes& data_;
    MemorySource memory_;
};

TEST(ScanFeed, ShortViewsAreRead) {
    CaseMaker maker(6);
    const Bytes data = maker.bytes(400000, allBytes());
    ShortViews source(data);
    ScanFeed feed(source, 0, 16, padding);
    const Fed fed = feedAll(feed, data, 0, 16);
    ASSERT_FALSE(fed.failed);
    for (const FedBytes& bytes : fed.steps) EXPECT_FALSE(bytes.viewed) << "at " << bytes.position;
}

// A read that fails ends the feed, whatever came before it.
TEST(ScanFeed, FailedReadEndsIt) {
    CaseMaker maker(5);
    const Bytes data = maker.bytes(200000, allBytes());
    for (std::int64_t failFrom : {0, 100, 4096, 70000, 199999}) {
        SCOPED_TRACE("fails from " + std::to_string(failFrom));
        FailingSource source(data, failFrom);
        ScanFeed feed(source, 0, 16, padding);
        const Fed fed = feedAll(feed, data, 0, 16);
        EXPECT_TRUE(fed.failed);
        for (const FedBytes& bytes : fed.steps) EXPECT_LE(bytes.position + static_cast<std::int64_t>(bytes.count), failFrom);
    }
}

// The start positions of bytes held at which a whole block fits.
TEST(WindowRule, PositionsAndWindows) {
    struct Starts {
        std::size_t bytes, length, starts;
    };
    for (const Starts& c : {Starts{0, 1, 0}, Starts{1, 1, 1}, Starts{15, 16, 0}, Starts{16, 16, 1},
                            Starts{100, 16, 85}, Starts{65536, 32767, 32770}})
        EXPECT_EQ(wholeBlockStarts(c.bytes, c.length), c.starts) << c.bytes << " bytes, L " << c.length;
    // Windows begin every L from the start offset; the first start of one
    // window is also the last candidate of the window before.
    struct Window {
        std::int64_t position, length, window, started;
    };
    for (const Window& c : {Window{0, 16, 0, 1}, Window{1, 16, 0, 1}, Window{16, 16, 0, 1}, Window{17, 16, 1, 2},
                            Window{32, 16, 1, 2}, Window{33, 16, 2, 3}, Window{5, 1, 4, 5}}) {
        EXPECT_EQ(windowOf(c.position, c.length), c.window) << c.position << ", L " << c.length;
        EXPECT_EQ(windowsStarted(c.position, c.length), c.started) << c.position << ", L " << c.length;
    }
}

struct Hit {
    bool found;
    std::int64_t position;
    VariantIndex variant;
};

// The window rule over the data cut into pieces at `cuts` (positions of the
// bytes), each piece searched as the scan does: the bytes behind a cut that
// still start a block are searched with the next piece.
Hit searchInPieces(MultiMatcher& matcher, const Bytes& data, std::size_t length, const std::vector<std::size_t>& cuts) {
    HitSearch hits(&matcher, length);
    std::size_t from = 0;
    for (std::size_t k = 0; k <= cuts.size(); ++k) {
        const std::size_t end = k < cuts.size() ? std::min(cuts[k], data.size()) : data.size();
        if (end < from) continue;
        Bytes piece(data.begin() + static_cast<std::ptrdiff_t>(from), data.begin() + static_cast<std::ptrdiff_t>(end));
        piece.resize(piece.size() + matcherOverread);
        const std::size_t starts = wholeBlockStarts(end - from, length);
        from += hits.search(piece.data(), static_cast<std::int64_t>(from), 0, starts);
        if (hits.settled(static_cast<std::int64_t>(from))) break;
    }
    return {hits.found(), hits.found() ? hits.position() : -1, hits.found() ? hits.variant() : noVariant};
}

// The earliest window with a match wins, within it the lowest variant, at
// its leftmost match; the same however the bytes arrive.
TEST(WindowRule, FirstWindowLowestVariantWherePiecesEnd) {
    // Two fixed bytes in a block of 8, so that blocks in one window need not
    // overlap where they are fixed.
    const std::size_t length = 8;
    const Bytes mask = {0, 0, 1, 1, 1, 1, 1, 1};
    const std::vector<Bytes> templates = {Bytes(length, 'a'), Bytes(length, 'b'), Bytes(length, 'c')};
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, int>> planted;  // position, variant
        Hit expected;
    };
    const Case cases[] = {
        {"nothing", {}, {false, -1, noVariant}},
        {"one", {{20, 2}}, {true, 20, 2}},
        {"lower variant later in the same window", {{17, 2}, {24, 0}}, {true, 24, 0}},
        {"lower variant in the next window", {{17, 2}, {25, 0}}, {true, 17, 2}},
        {"higher variant later in the window", {{18, 1}, {23, 2}}, {true, 18, 1}},
        {"the leftmost match of the lowest variant", {{17, 0}, {19, 1}, {22, 0}}, {true, 17, 0}},
        {"the window's first start is the last of the one before", {{8, 1}, {10, 0}}, {true, 8, 1}},
        {"the last start at which a block fits", {{56, 1}}, {true, 56, 1}},
        {"a block cut off by the end", {{57, 1}, {62, 0}}, {false, -1, noVariant}},
    };
    std::vector<const unsigned char*> pointers;
    for (const Bytes& t : templates) pointers.push_back(t.data());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data(64, 'x');
        for (auto [at, variant] : c.planted)
            std::fill_n(data.begin() + static_cast<std::ptrdiff_t>(at), 2, templates[variant][0]);
        for (std::size_t cut = 0; cut <= data.size(); ++cut) {
            MultiMatcher matcher;
            prepareMatcher(matcher, pointers, mask.data(), length, bestKernelSet());
            const Hit hit = searchInPieces(matcher, data, length, {cut, cut + 5});
            EXPECT_EQ(hit.found, c.expected.found) << "cut at " << cut;
            EXPECT_EQ(hit.position, c.expected.position) << "cut at " << cut;
            EXPECT_EQ(hit.variant, c.expected.variant) << "cut at " << cut;
        }
    }
}

// Marks in batches: one per started hundred windows, none handed over twice.
TEST(ProgressTally, OneMarkPerStartedHundred) {
    struct Case {
        std::vector<std::int64_t> windows;  // as the scan tells them
        std::vector<std::int64_t> batches;
    };
    const Case cases[] = {
        {{}, {}},
        {{0}, {}},
        {{1}, {1}},
        {{1, 1, 100}, {1}},
        {{1, 101}, {1, 1}},
        {{1, 250, 250, 301}, {1, 2, 1}},
        {{1000, 200, 1001}, {10, 1}},
    };
    for (const Case& c : cases) {
        std::vector<std::int64_t> batches;
        const ProgressMarks marks = [&batches](std::int64_t count) { batches.push_back(count); };
        ProgressTally tally(marks);
        for (std::int64_t windows : c.windows) tally.windowsSearched(windows);
        EXPECT_EQ(batches, c.batches) << ::testing::PrintToString(c.windows);
        std::int64_t total = 0;
        for (std::int64_t batch : batches) total += batch;
        EXPECT_EQ(tally.written(), total);
    }
}

}  // namespace
