#include "patch/patch_set.h"
#include "patch/run_sink.h"
#include "patch/search_memory.h"
#include "patch/target_prescan.h"
#include "patch/target_process.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace vpatcher;

namespace {

// Notes what the run tells of its searches; "x" to every menu.
struct ToldSink final : RunSink {
    std::vector<std::int64_t> scanned;  // the bytes of each search the run makes itself
    std::vector<std::int64_t> offsets;  // of the instances found

    void noTargets(const std::string&) override {}
    void analysing(const TargetPath&, std::int64_t) override {}
    void scanning(std::int64_t bytes) override { scanned.push_back(bytes); }
    void progress(std::int64_t) override {}
    void notFound(const TargetPath&, std::int64_t) override {}
    Choice found(const PatchSet&, const TargetPath&, const FoundInstance& instance) override {
        offsets.push_back(instance.offset);  // left as it is
        return {};
    }
    void installing(const PatchSet&, const TargetPath&, VariantIndex) override {}
    void installed(const PatchSet&, const TargetPath&, const InstalledBlock&) override {}
};

// The sink hears how much a search reads, so that the console can show
// the Analysing line before a long one; not when a pre-scan tells it all.
TEST(ProcessTarget, TellsTheBytesOfEachSearchItMakes) {
    ScratchDir dir;
    const PatchSet set = patchSetInMemory({Bytes{'W', 'X', 'Y', 'Z'}}, Bytes{0, 0, 0, 0}, {"a"});
    std::string data(3000, '.');
    data.replace(100, 4, "WXYZ");
    std::vector<TargetPath> targets;
    for (const char* name : {"first.bin", "second.bin"}) {
        const std::string path = dir.file(name, data);
        std::filesystem::last_write_time(path,
                                         std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        targets.push_back(givenTargetPath(path));
    }
    PatchSet loaded = set;
    ToldSink sink;
    SearchMemory memory;
    TargetPipeline pipeline(targets, 1);
    pipeline.reached(0);
    InstanceStep step = processTarget(loaded, targets[0], 0, 1, true, sink, memory, true, &pipeline, 0);
    ASSERT_FALSE(step.stop.stopped());
    EXPECT_EQ(step.next, 104);
    step = processTarget(loaded, targets[0], step.next, 2, true, sink, memory, true, &pipeline, 0);
    EXPECT_EQ(step.next, -1);
    EXPECT_EQ(sink.scanned, (std::vector<std::int64_t>{3000, 3000 - 104}));
    for (int wait = 0; wait < 5000 && !pipeline.preScanned(1); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pipeline.reached(1);
    step = processTarget(loaded, targets[1], 0, 1, true, sink, memory, true, &pipeline, 1);
    EXPECT_EQ(step.next, 104);
    EXPECT_EQ(sink.scanned.size(), 2u) << "the pre-scan told what the search finds";
    EXPECT_EQ(sink.offsets, (std::vector<std::int64_t>{100, 100}));
}

}  // namespace
