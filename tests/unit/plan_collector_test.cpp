// What the run tells a checked plan's collector: every instance with its block, and the
// patch files of each search compared with those the digest was taken of,
// which the end-to-end cases cannot change in the middle of a run.
#include "check/plan_collector.h"

#include <gtest/gtest.h>

namespace vpatcher {
namespace {

PatchSet digestedSet() {
    PatchSet set;
    set.variantCount = 2;
    set.blockLength = 4;
    set.templates = {{'W', 'X', 'Y', 'Z'}, {'A', 'B', 'C', 'D'}};
    set.mask = {0, 0, 1, 0};
    set.designations = {"Alpha", "Beta"};
    return set;
}

// A reported instance of variant a.
FoundInstance instanceAt(std::size_t offset, std::size_t number, const Bytes& block) {
    FoundInstance found;
    found.variant = 0;
    found.offset = static_cast<std::int64_t>(offset);
    found.instance = static_cast<std::int64_t>(number);
    found.block = &block;
    return found;
}

struct Recorded {
    std::vector<TargetReport> targets;
    TargetPath path{"t.bin", "t.bin", "t.bin"};

    Recorded() {
        targets.emplace_back();
        targets.back().path = path.path;
    }
};

TEST(PlanCollector, KeepsEveryInstanceAndItsBlock) {
    const PatchSet set = digestedSet();
    Recorded run;
    PlanCollector collector(run.targets, &set);
    collector.analysing(run.path, 0);
    // Beyond the listing limit of the check's report, and blocks beyond any
    // budget: a plan names every instance.
    const std::size_t count = RunCollector::listingLimit + 1;
    for (std::size_t n = 0; n < count; ++n) {
        const Bytes block = {'W', 'X', static_cast<unsigned char>(n), 'Z'};
        const FoundInstance found = instanceAt(8 * n, n + 1, block);
        EXPECT_EQ(collector.found(set, run.path, found).kind, Choice::Kind::Leave);
        if (n > 0) collector.analysing(run.path, static_cast<std::int64_t>(8 * n));
    }
    ASSERT_EQ(run.targets[0].instances.size(), count);
    const InstanceReport& last = run.targets[0].instances.back();
    EXPECT_EQ(last.offset, static_cast<std::int64_t>(8 * (count - 1)));
    ASSERT_TRUE(last.block.has_value());
    EXPECT_EQ(*last.block, (Bytes{'W', 'X', static_cast<unsigned char>(count - 1), 'Z'}));
    EXPECT_FALSE(collector.filesChanged());
}

TEST(PlanCollector, ASearchWithOtherPatchFilesIsSeen) {
    const PatchSet digested = digestedSet();
    struct Change {
        const char* what;
        void (*apply)(PatchSet&);
    } changes[] = {
        {"nothing", [](PatchSet&) {}},
        {"a template's byte", [](PatchSet& set) { set.templates[1][3] = 'E'; }},
        {"the mask's byte", [](PatchSet& set) { set.mask[0] = 1; }},
    };
    for (const Change& change : changes) {
        PatchSet now = digestedSet();
        change.apply(now);
        Recorded run;
        PlanCollector collector(run.targets, &digested);
        collector.analysing(run.path, 0);
        const Bytes block = {'W', 'X', 'Y', 'Z'};
        // The first search as digested, the second with the change.
        collector.found(digested, run.path, instanceAt(0, 1, block));
        collector.analysing(run.path, 4);
        collector.found(now, run.path, instanceAt(8, 2, block));
        EXPECT_EQ(collector.filesChanged(), std::string(change.what) != "nothing") << change.what;
    }
}

}  // namespace
}  // namespace vpatcher
