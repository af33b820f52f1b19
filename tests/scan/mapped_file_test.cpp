// The scan of real files through the program's file source: a large target
// is looked at through mapped windows, a small one read, and both must find
// what the window scan finds over the same bytes in memory, instance after
// instance. A file cut short while a window of it is in use is a failed
// read, not a crash.
#include "patch/file_source.h"
#include "platform/binary_file.h"
#include "platform/os_file.h"
#include "reference/window_scan.h"
#include "scan/block_search.h"
#include "scan/matcher_cache.h"
#include "scan/scan_threads.h"
#include "scan/scan_cases.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <functional>
#include <random>
#include <string>
#include <system_error>

using namespace vpatcher;

namespace {

namespace fs = std::filesystem;

// A file of its own for one test, removed afterwards.
class ScratchFile {
public:
    explicit ScratchFile(const Bytes& data) {
        std::random_device random;
        path_ = fs::temp_directory_path() / ("vpatcher-mapped-" + std::to_string(random()) + ".bin");
        std::ofstream out(path_, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    ~ScratchFile() {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    std::string path() const { return path_.string(); }

private:
    fs::path path_;
};

// The file source, counting its views; `afterView` runs once a view is had.
class WatchedFileSource final : public ByteSource {
public:
    explicit WatchedFileSource(InputFile& file) : inner_(file) {}
    SourceRead readAt(std::int64_t offset, unsigned char* buffer, std::size_t count) override {
        return inner_.readAt(offset, buffer, count);
    }
    SourceView viewAt(std::int64_t offset, std::size_t minimum) override {
        SourceView view = inner_.viewAt(offset, minimum);
        if (view.data) {
            if (views == 0) firstViewAt = offset;
            ++views;
            viewBytes = view.count;
            if (afterView) afterView();
        }
        return view;
    }
    bool viewFailed() override { return inner_.viewFailed(); }
    void dropView() override { inner_.dropView(); }
    std::size_t preferredReadBytes() const override { return inner_.preferredReadBytes(); }
    std::unique_ptr<ByteSource> concurrentViews() override { return inner_.concurrentViews(); }
    std::int64_t knownSize() const override { return inner_.knownSize(); }

    int views = 0;
    std::int64_t firstViewAt = -1;
    std::size_t viewBytes = 0;
    std::function<void()> afterView;

private:
    FileSource inner_;
};

struct Instance {
    ScanResult result;
    int marks = 0;
    int views = 0;
};

// One instance search through the file, as the run makes it.
Instance searchFile(const std::string& path, const BlockPatterns& patterns, std::int64_t start, MatcherCache& cache,
                    const ScanThreads& threads) {
    InputFile file;
    EXPECT_TRUE(file.open(path));
    WatchedFileSource source(file);
    Instance instance;
    instance.result = findBlock(
        patterns, source, start, [&instance](std::int64_t count) { instance.marks += static_cast<int>(count); },
        cache, threads);
    instance.views = source.views;
    return instance;
}

// Every instance of the file, one search after another, against the window
// scan over the same bytes; returns the views the searches had on their own
// thread.
int expectSameInstances(const ScanCase& c, const ScanThreads& threads = ScanThreads{}) {
    SCOPED_TRACE(c.name);
    ScratchFile file(c.data);
    const BlockPatterns patterns = patternsOf(c);
    MatcherCache cache;
    int views = 0;
    std::int64_t start = c.start;
    for (int number = 1;; ++number) {
        SCOPED_TRACE("instance " + std::to_string(number) + " from " + std::to_string(start));
        MemorySource memory(c.data);
        int expectedMarks = 0;
        const ScanResult expected = referenceFindBlock(patterns, memory, start, [&expectedMarks] { ++expectedMarks; });
        const Instance actual = searchFile(file.path(), patterns, start, cache, threads);
        EXPECT_EQ(actual.marks, expectedMarks);
        EXPECT_EQ(actual.result.status, expected.status);
        EXPECT_EQ(actual.result.variant, expected.variant);
        EXPECT_EQ(actual.result.offset, expected.offset);
        EXPECT_EQ(actual.result.block, expected.block);
        views += actual.views;
        if (expected.status != ScanStatus::Found || actual.result.status != ScanStatus::Found) break;
        start = expected.offset + c.length;
    }
    return views;
}

// Where the views of a scan from start begin in this file, and how long
// they are.
struct ViewLayout {
    std::int64_t first = -1;
    std::size_t bytes = 0;
};

ViewLayout viewLayout(const ScanCase& c) {
    ScratchFile file(c.data);
    InputFile stream;
    EXPECT_TRUE(stream.open(file.path()));
    WatchedFileSource source(stream);
    BlockPatterns none = patternsOf(c);
    none.templates = none.templates.first(0);  // finds nothing: sees every view
    findBlock(none, source, c.start, [](std::int64_t) {});
    return {source.firstViewAt, source.viewBytes};
}

// A target of 20 MiB: blocks where the reads give way to the first window,
// on both sides of the ends of the windows, and in the last bytes, which
// are read.
TEST(MappedFile, InstancesAcrossWindows) {
    CaseMaker maker(30);
    for (std::size_t length : {16, 4096}) {
        ScanCase c = randomCase(maker, "L " + std::to_string(length), length, 4, allBytes(), 0.25);
        c.data = maker.bytes((20u << 20) + 12345, allBytes());
        const ViewLayout layout = viewLayout(c);
        ASSERT_GT(layout.first, 0);
        ASSERT_GT(layout.bytes, 4 * length);
        const std::int64_t l = static_cast<std::int64_t>(length);
        const std::int64_t step = static_cast<std::int64_t>(layout.bytes) - l + 1;
        std::vector<std::int64_t> places;
        for (std::int64_t boundary = layout.first; boundary + l < static_cast<std::int64_t>(c.data.size());
             boundary += step)
            for (std::int64_t shift : {-l - 3, -l / 2, std::int64_t{0}})
                places.push_back(boundary + shift);
        places.push_back(static_cast<std::int64_t>(c.data.size()) - l - 64);
        places.push_back(static_cast<std::int64_t>(c.data.size()) - l);
        for (std::int64_t at : places)
            plant(c.data, static_cast<std::size_t>(at), c.templates[maker.below(4)], c.mask);
        EXPECT_GT(expectSameInstances(c), 0);
    }
}

// A target below the size worth mapping is read, and agrees all the same.
TEST(MappedFile, SmallTargetIsRead) {
    CaseMaker maker(31);
    ScanCase c = randomCase(maker, "small", 16, 2, allBytes(), 0.25);
    c.data = maker.bytes(3u << 20, allBytes());
    for (std::size_t at : {100000, 1000000, 3000000}) plant(c.data, at, c.templates[1], c.mask);
    EXPECT_EQ(expectSameInstances(c), 0);
}

// The file cut short under the first window, once the scan has it: in its
// middle, or so that only the mapping's last page is gone. The pages behind
// the cut cannot be read, and the scan ends with a failed read, though the
// bytes it saw there (zeros) would match.
TEST(MappedFile, CutShortUnderTheWindow) {
    for (const bool lastPageOnly : {false, true}) {
        SCOPED_TRACE(lastPageOnly ? "the last page cut" : "cut in the middle");
        CaseMaker maker(32);
        ScanCase c = randomCase(maker, "cut", 16, 1, allBytes(), 0.0);
        c.templates[0].assign(16, 0);  // zeros match
        c.data = maker.bytes(20u << 20, letters("AB"));
        ScratchFile file(c.data);
        InputFile stream;
        ASSERT_TRUE(stream.open(file.path()));
        WatchedFileSource source(stream);
        bool cut = false;
        source.afterView = [&] {
            if (cut) return;
            cut = true;
            // The mapping holds the view and the padding behind it.
            const std::int64_t end =
                source.firstViewAt + static_cast<std::int64_t>(source.viewBytes + viewPadding);
            const std::int64_t page = static_cast<std::int64_t>(os::mappingAlignment());
            const std::int64_t at = lastPageOnly ? (end - 1) / page * page
                                                 : source.firstViewAt + static_cast<std::int64_t>(source.viewBytes / 2);
            std::error_code error;
            fs::resize_file(file.path(), static_cast<std::uintmax_t>(at), error);
            if (error) cut = false;
        };
        const ScanResult result = findBlock(patternsOf(c), source, 0, [](std::int64_t) {});
        if (!cut) GTEST_SKIP() << "the system keeps a mapped file from shrinking";
        EXPECT_EQ(result.status, ScanStatus::ReadError);
        EXPECT_EQ(result.offset, -1);
        EXPECT_TRUE(result.block.empty());
    }
}

// Ranges of 1 MiB on three threads, through mappings of their own, once a
// search's first window went by: blocks right at the cuts of the ranges, a
// block before a cut, and in the last bytes, which the scan's own thread
// reads.
TEST(MappedFile, InstancesAcrossRangesOfThreads) {
    CaseMaker maker(33);
    ScanThreads threads;
    threads.count = 3;
    threads.threshold = 1;
    threads.rangeBytes = 1 << 20;
    for (std::size_t length : {16, 4096}) {
        ScanCase c = randomCase(maker, "L " + std::to_string(length), length, 4, allBytes(), 0.25);
        c.data = maker.bytes((24u << 20) + 4321, allBytes());
        const std::int64_t l = static_cast<std::int64_t>(length);
        const std::int64_t step = threads.rangeBytes / l * l;
        std::vector<std::int64_t> places;
        // Each further than the first window of its search, where the
        // threads begin.
        for (std::int64_t cut : {10 * step + 1, 20 * step + 1})
            for (std::int64_t shift : {-l + 1, std::int64_t{0}, l + 1}) places.push_back(cut + shift);
        places.push_back(static_cast<std::int64_t>(c.data.size()) - l);
        for (std::int64_t at : places)
            plant(c.data, static_cast<std::size_t>(at), c.templates[maker.below(4)], c.mask);
        // The scan's own thread looks at its first view only: the threads
        // have the rest.
        EXPECT_LT(expectSameInstances(c, threads), expectSameInstances(c));
    }
}

// The file cut short before the threads reach the cut: the pages behind it
// cannot be read on any of them, and the scan ends with a failed read,
// though the bytes seen there (zeros) would match; a block before the cut
// is found all the same. Where the system maps only what the file holds
// when the mapping is made (Windows), the file is just shorter. Either way
// as on one thread.
TEST(MappedFile, CutShortUnderTheThreads) {
    CaseMaker maker(34);
    ScanCase c = randomCase(maker, "cut", 16, 1, allBytes(), 0.0);
    c.templates[0].assign(16, 0);  // zeros match
    c.data = maker.bytes(40u << 20, letters("AB"));
    ScanThreads threads;
    threads.count = 4;
    threads.threshold = 1;
    threads.rangeBytes = 1 << 20;
    const auto searchCut = [&c](const ScanThreads& with) {
        ScratchFile file(c.data);
        InputFile stream;
        EXPECT_TRUE(stream.open(file.path()));
        std::error_code error;
        fs::resize_file(file.path(), 12u << 20, error);
        EXPECT_FALSE(error);
        FileSource source(stream);
        MatcherCache cache;
        return findBlock(patternsOf(c), source, 0, [](std::int64_t) {}, cache, with);
    };
    for (const bool blockBefore : {false, true}) {
        SCOPED_TRACE(blockBefore ? "a block before the cut" : "no block");
        if (blockBefore) plant(c.data, (9u << 20) + 1000, c.templates[0], c.mask);
        const ScanResult result = searchCut(threads);
        EXPECT_EQ(result.status, searchCut(ScanThreads{}).status);
#ifndef _WIN32
        EXPECT_EQ(result.status, blockBefore ? ScanStatus::Found : ScanStatus::ReadError);
#endif
        EXPECT_EQ(result.offset, blockBefore ? (9 << 20) + 1000 : -1);
    }
}

// Each window's guard is given back with it: a long run of windows, more
// than there are guards, gets a guard for each, and two windows at once
// get two.
TEST(MappedFile, GuardsAreGivenBack) {
    ScratchFile file(Bytes(1 << 16, 'x'));
    const os::Handle handle = os::openRegular(file.path(), os::Access::Read);
    ASSERT_NE(handle, os::noHandle);
    const os::Handle mapping = os::openMapping(handle);
    ASSERT_NE(mapping, os::noHandle);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const os::MappedWindow a = os::mapWindow(mapping, 0, 4096);
        const os::MappedWindow b = os::mapWindow(mapping, 0, 4096);
        ASSERT_NE(a.base, nullptr);
        ASSERT_NE(b.base, nullptr);
        const int guardA = os::guardWindow(a);
        const int guardB = os::guardWindow(b);
        EXPECT_NE(guardA, os::noGuard);
        EXPECT_NE(guardB, os::noGuard);
        EXPECT_NE(guardA, guardB);
        EXPECT_EQ(a.base[100], 'x');
        EXPECT_FALSE(os::windowFaulted(guardA));
        os::unmapWindow(a, guardA);
        os::unmapWindow(b, guardB);
    }
    os::closeMapping(handle, mapping);
    os::closeQuietly(handle);
}

}  // namespace
