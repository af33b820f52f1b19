#include "patch/instance_search.h"
#include "patch/patch_set.h"
#include "patch/target_loop.h"
#include "patch/target_prescan.h"
#include "platform/binary_file.h"
#include "platform/fault_injection.h"
#include "platform/file_status.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace vpatcher;

namespace {

// Built by appending: MinGW's g++ 12 warns (falsely) on "literal" + string.
std::string targetName(int n) {
    std::string name = "t";
    name += std::to_string(n);
    name += ".bin";
    return name;
}

PatchSet fourByteSet() {
    return patchSetInMemory({Bytes{'W', 'X', 'Y', 'Z'}, Bytes{'A', 'B', 'C', 'D'}}, Bytes{0, 1, 0, 0}, {"a", "b"});
}

// Old enough that the file's stamps tell its bytes.
void backdate(const std::string& path) {
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
}

struct Searched {
    ScanResult result;
    std::vector<std::int64_t> marks;
};

// The run's own search of the target from its start: the reference.
Searched searchedByTheRun(const PatchSet& set, const std::string& path) {
    Searched searched;
    InputFile file;
    EXPECT_TRUE(file.open(path));
    searched.result = searchTarget(set, file, 0, [&searched](std::int64_t count) { searched.marks.push_back(count); });
    return searched;
}

void expectSameSearch(const PreScan& scan, const Searched& searched, const std::string& what) {
    EXPECT_EQ(scan.result.status, searched.result.status) << what;
    EXPECT_EQ(scan.result.offset, searched.result.offset) << what;
    EXPECT_EQ(scan.result.variant, searched.result.variant) << what;
    EXPECT_EQ(scan.result.block, searched.result.block) << what;
    EXPECT_EQ(scan.marks, searched.marks) << what;
}

TEST(PreScanRule, UsedOnlyForTheSameFileAndTheSamePatterns) {
    const PatchSet set = fourByteSet();
    PreScan scan;
    scan.status = FileStatus{true, 3, 77, 0100644, 4096, 100, 200};
    scan.patterns = std::make_shared<const PatternCopy>(copyOfPatterns(set));
    const FileIdentity opened{true, 3, 77};
    scan.identity = opened;
    ASSERT_TRUE(preScanHolds(scan, scan.status, opened, set));

    struct Change {
        const char* what;
        void (*status)(FileStatus&);
        void (*identity)(FileIdentity&);
        void (*patterns)(PatchSet&);
    };
    const Change changes[] = {
        {"volume", [](FileStatus& s) { ++s.volume; }, nullptr, nullptr},
        {"file number", [](FileStatus& s) { ++s.file; }, nullptr, nullptr},
        {"mode", [](FileStatus& s) { s.kind ^= 0200; }, nullptr, nullptr},
        {"size", [](FileStatus& s) { ++s.size; }, nullptr, nullptr},
        {"modification time", [](FileStatus& s) { ++s.modified; }, nullptr, nullptr},
        {"change time", [](FileStatus& s) { ++s.changed; }, nullptr, nullptr},
        {"name no longer looked at", [](FileStatus& s) { s = FileStatus{}; }, nullptr, nullptr},
        {"another file opened", nullptr, [](FileIdentity& i) { ++i.file; }, nullptr},
        {"opened on another volume", nullptr, [](FileIdentity& i) { ++i.volume; }, nullptr},
        {"opened file unknown", nullptr, [](FileIdentity& i) { i = FileIdentity{}; }, nullptr},
        {"a template byte", nullptr, nullptr, [](PatchSet& p) { p.templates[1][3] = 'E'; }},
        {"a mask byte", nullptr, nullptr, [](PatchSet& p) { p.mask[2] = 1; }},
        {"fewer variants", nullptr, nullptr, [](PatchSet& p) { p.variantCount = 1; }},
        {"a longer block", nullptr, nullptr,
         [](PatchSet& p) {
             p.blockLength = 5;
             for (Bytes& t : p.templates) t.push_back('!');
             p.mask.push_back(0);
         }},
    };
    for (const Change& change : changes) {
        FileStatus now = scan.status;
        FileIdentity identity = opened;
        PatchSet loaded = set;
        if (change.status) change.status(now);
        if (change.identity) change.identity(identity);
        if (change.patterns) change.patterns(loaded);
        EXPECT_FALSE(preScanHolds(scan, now, identity, loaded)) << change.what;
        if (!change.identity) {
            EXPECT_FALSE(preScanHoldsByName(scan, now, loaded)) << change.what << ", by name";
        }
    }
    EXPECT_TRUE(preScanHoldsByName(scan, scan.status, set));
    // Where a name's status does not tell the file's volume or number, only
    // an open does.
    for (auto unknown : {&FileStatus::volume, &FileStatus::file}) {
        PreScan told = scan;
        told.status.*unknown = 0;
        EXPECT_FALSE(preScanHoldsByName(told, told.status, set));
        EXPECT_TRUE(preScanHolds(told, told.status, opened, set));
        // Also where the open told nothing more.
        told.identity.volume = told.status.volume;
        told.identity.file = told.status.file;
        EXPECT_FALSE(preScanHoldsByName(told, told.status, set));
    }
    // The name led to another file than the one that opened for the pre-scan.
    PreScan other = scan;
    ++other.identity.file;
    EXPECT_FALSE(preScanHoldsByName(other, other.status, set));
    scan.patterns.reset();
    EXPECT_FALSE(preScanHolds(scan, scan.status, opened, set)) << "no patterns";
}

TEST(PreScan, AgreesWithTheRunsOwnSearch) {
    ScratchDir dir;
    const PatchSet set = fourByteSet();
    const auto patterns = std::make_shared<const PatternCopy>(copyOfPatterns(set));
    MatcherCache matchers;  // one for every target, as a worker keeps it
    std::mt19937 random(26);
    for (int n = 0; n < 40; ++n) {
        std::string data(random() % 70000, '\0');
        for (char& c : data) c = static_cast<char>('A' + random() % 26);  // letters: near misses everywhere
        for (unsigned blocks = random() % 3; blocks > 0 && data.size() >= 4; --blocks)
            data.replace(random() % (data.size() - 3), 4, random() % 2 ? "WQYZ" : "ABCD");
        const std::string path = dir.file(targetName(n), data);
        backdate(path);
        const std::unique_ptr<PreScan> scan = preScanTarget(givenTargetPath(path), patterns, matchers);
        ASSERT_NE(scan, nullptr) << path;
        expectSameSearch(*scan, searchedByTheRun(set, path), path);
        InputFile opened;
        ASSERT_TRUE(opened.open(path));
        EXPECT_TRUE(preScanHolds(*scan, fileStatus(path), opened.identity(), set)) << path;
    }
}

TEST(PreScan, NoneForAFileJustChangedTooLargeOrMissing) {
    ScratchDir dir;
    const PatchSet set = fourByteSet();
    const auto patterns = std::make_shared<const PatternCopy>(copyOfPatterns(set));
    MatcherCache matchers;
    // Its stamps may stay the same through a further change.
    const std::string fresh = dir.file("fresh.bin", "..WXYZ..");
    EXPECT_EQ(preScanTarget(givenTargetPath(fresh), patterns, matchers), nullptr);
    const std::string large = dir.file("large.bin", "WXYZ");
    std::filesystem::resize_file(large, largestPreScanned + 1);
    backdate(large);
    EXPECT_EQ(preScanTarget(givenTargetPath(large), patterns, matchers), nullptr);
    std::filesystem::resize_file(large, largestPreScanned);
    backdate(large);
    EXPECT_NE(preScanTarget(givenTargetPath(large), patterns, matchers), nullptr) << "the largest pre-scanned";
    EXPECT_EQ(preScanTarget(givenTargetPath(dir.path("missing.bin")), patterns, matchers), nullptr);
}

TEST(PreScan, EndsAtItsNextReadOnceNoLongerWanted) {
    ScratchDir dir;
    const PatchSet set = fourByteSet();
    const auto patterns = std::make_shared<const PatternCopy>(copyOfPatterns(set));
    MatcherCache matchers;
    // Its block lies far behind the first read.
    const std::string path = dir.file("t.bin", std::string(300000, '.') + "WXYZ");
    backdate(path);
    struct Wish {
        const char* what;
        int wantedFor;  // how many times it is still wanted; -1: always
        bool result;
    };
    const Wish wishes[] = {
        {"always wanted", -1, true},
        {"not wanted from the start", 0, false},
        {"not wanted after its first read", 1, false},
        {"not wanted after a few reads", 3, false},
    };
    for (const Wish& wish : wishes) {
        int asked = 0;
        const PreScanWanted wanted = [&] { return wish.wantedFor < 0 || asked++ < wish.wantedFor; };
        const std::unique_ptr<PreScan> scan = preScanTarget(givenTargetPath(path), patterns, matchers, wanted);
        EXPECT_EQ(scan != nullptr, wish.result) << wish.what;
        if (scan) expectSameSearch(*scan, searchedByTheRun(set, path), wish.what);
        if (wish.wantedFor >= 0) {
            EXPECT_LE(asked, wish.wantedFor + 1) << wish.what << ": asked again after no";
        }
    }
}

// A worker whose pre-scan does not end while the run is at its target: the
// run takes nothing, at once, and the result arriving later is dropped.
TEST(TargetPipeline, NeverWaitsForAPreScanUnderWay) {
    ScratchDir dir;
    const PatchSet set = fourByteSet();
    std::vector<TargetPath> targets;
    for (int n = 0; n < 3; ++n) {
        const std::string path = dir.file(targetName(n), std::string(200000, '.') + "WXYZ");
        backdate(path);
        targets.push_back(givenTargetPath(path));
    }
    armFaults("prescan-stall");
    {
        TargetPipeline pipeline(targets, 1);
        pipeline.reached(0);
        pipeline.patternsLoaded(set);
        EXPECT_EQ(pipeline.take(0), nullptr);
        // The worker has target 1 under way and stalled, as long as the run
        // is not there.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(pipeline.preScanned(1));
        pipeline.reached(1);
        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(pipeline.take(1), nullptr) << "a pre-scan under way is not waited for";
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
        // The disk is fast again: a pre-scan of target 1 still going on would
        // now be done. The dropped one stopped instead, and nothing of it is
        // kept, even before the run goes on to the next target.
        armFaults("");
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(pipeline.preScanned(1));
        for (int wait = 0; wait < 5000 && !pipeline.preScanned(2); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pipeline.reached(2);
        const std::unique_ptr<PreScan> scan = pipeline.take(2);
        ASSERT_NE(scan, nullptr) << "the worker went on with the next target";
        expectSameSearch(*scan, searchedByTheRun(set, targets[2].native), targets[2].path);
    }
    armFaults("");
}

// The run reaches its first target before it loaded the patch files: the
// workers, given the targets first, start once the patterns come.
TEST(TargetPipeline, WorkersStartOnceThePatternsAreLoaded) {
    ScratchDir dir;
    const PatchSet set = fourByteSet();
    std::vector<TargetPath> targets;
    for (int n = 0; n < 2; ++n) {
        const std::string path = dir.file(targetName(n), "..WXYZ..");
        backdate(path);
        targets.push_back(givenTargetPath(path));
    }
    TargetPipeline pipeline(targets, 1);
    pipeline.reached(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(pipeline.preScanned(1)) << "nothing to search with yet";
    pipeline.patternsLoaded(set);
    for (int wait = 0; wait < 5000 && !pipeline.preScanned(1); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(pipeline.preScanned(1));
}

TEST(TargetPipeline, HandsOverEachTargetAheadOfTheRun) {
    ScratchDir dir;
    PatchSet set = fourByteSet();
    std::vector<TargetPath> targets;
    for (int n = 0; n < 60; ++n) {
        const std::string path =
            dir.file(targetName(n), std::string(static_cast<std::size_t>(n) * 397, '.') +
                                                            (n % 3 == 0 ? "" : n % 3 == 1 ? "WXYZ" : "ABCD"));
        backdate(path);
        targets.push_back(givenTargetPath(path));
    }
    TargetPipeline pipeline(targets, 2);
    std::size_t handed = 0;
    std::size_t heldAfterTheChange = 0;  // taken up with the new template
    const std::size_t change = 15;
    for (std::size_t index = 0; index < targets.size(); ++index) {
        pipeline.reached(index);
        // Halfway, a template changes as the run reloads it: what was
        // pre-scanned before no longer holds.
        if (index == change) set.templates[0] = Bytes{'W', 'X', 'Y', 'Q'};
        pipeline.patternsLoaded(set);
        const Searched searched = searchedByTheRun(set, targets[index].native);  // the run's own time
        // The run takes whatever is done; here it gives the workers the time
        // to be done, so that the hand-over is seen at every target.
        for (int wait = 0; index > 0 && wait < 2000 && !pipeline.preScanned(index); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::unique_ptr<PreScan> scan = pipeline.take(index);
        if (index == 0) {
            EXPECT_EQ(scan, nullptr) << "the run's first target is its own";
            // As a menu waits: the workers take up the targets ahead.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        // A target the run reaches before a worker took it up is the run's.
        if (!scan) continue;
        ++handed;
        InputFile opened;
        ASSERT_TRUE(opened.open(targets[index].native));
        if (preScanHolds(*scan, fileStatus(targets[index].native), opened.identity(), set)) {
            expectSameSearch(*scan, searched, targets[index].path);
            if (index > change + 2 * TargetPipeline::targetsPerWorker) ++heldAfterTheChange;
        } else {
            EXPECT_GE(index, change) << "held until the change";
        }
        EXPECT_EQ(pipeline.take(index), nullptr) << "taken once";
    }
    EXPECT_GT(handed, 0u);
    EXPECT_GT(heldAfterTheChange, 0u) << "later pre-scans use the templates loaded since";
}

TEST(PreScanThreads, FollowTheTargetsSizesAndTheThreadsAllowed) {
    constexpr std::int64_t KiB = 1024;
    constexpr std::int64_t perThread = preScanBytesPerThread;
    struct Row {
        const char* what;
        unsigned threads;
        std::vector<std::int64_t> sizes;  // the first target's, then the others'
        unsigned workers;
    };
    const std::int64_t large = largestPreScanned + 1;
    const Row rows[] = {
        {"one thread allowed", 1, {1, 1 << 20, 1 << 20}, 0},
        {"one target", 16, {1 << 20}, 0},
        {"small targets", 16, {64 * KiB, 64 * KiB, 64 * KiB, 64 * KiB}, 1},
        {"empty targets", 16, {0, 0, 0}, 1},
        {"unknown sizes", 16, {-1, -1, -1}, 1},
        {"too large to be pre-scanned", 16, {0, large, large}, 1},
        {"just over one thread's bytes", 16, {0, perThread + 1, perThread + 1}, 2},
        {"targets of 1 MiB", 16, {0, 1 << 20, 1 << 20, 1 << 20, 1 << 20, 1 << 20}, 4},
        {"targets of 1 MiB, fewer after the first", 16, {0, 1 << 20, 1 << 20}, 2},
        {"large targets, capped", 16, {0, 8 << 20, 8 << 20, 8 << 20, 8 << 20, 8 << 20}, mostPreScanThreads},
        {"large targets, three threads allowed", 3, {0, 8 << 20, 8 << 20, 8 << 20, 8 << 20}, 2},
        {"large targets, two targets", 16, {0, 8 << 20}, 1},
        // The first target is the run's own; it does not count.
        {"a large first target", 16, {8 << 20, 64 * KiB, 64 * KiB}, 1},
        // Only the first few count.
        {"large targets beyond the sample", 16,
         {0, 1, 1, 1, 1, 1, 1, 1, 1, 8 << 20, 8 << 20, 8 << 20}, 1},
    };
    for (const Row& row : rows) {
        std::vector<TargetPath> targets;
        for (std::size_t n = 0; n < row.sizes.size(); ++n) targets.push_back(givenTargetPath(std::to_string(n)));
        std::size_t asked = 0;
        const auto sizeOf = [&](const TargetPath& target) {
            ++asked;
            return row.sizes[std::stoul(target.native)];
        };
        ScanThreads threads;
        threads.count = row.threads;
        EXPECT_EQ(preScanThreads(threads, targets, sizeOf), row.workers) << row.what;
        EXPECT_LE(asked, preScanSizeSample) << row.what;
    }
}

}  // namespace
