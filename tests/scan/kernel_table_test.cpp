// The table of vector levels: its order, its names, the choice of the best
// level, and that a cache searches at the level it was made with.
#include "scan/block_patterns.h"
#include "scan/kernels/kernel_set.h"
#include "scan/matcher_cache.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace vpatcher;

namespace {

TEST(KernelTable, BestFirstPortableLast) {
    const auto table = kernelTable();
    ASSERT_FALSE(table.empty());
    // The last level has to be supported wherever the test runs, which is why the supported list
    // below can be required to be non-empty.
    EXPECT_STREQ(table.back()->name, "portable");
    EXPECT_TRUE(table.back()->supported());
    std::set<std::string> names;
    for (const KernelSet* level : table) {
        // The second member of insert's result is false when the name is already in the set.
        EXPECT_TRUE(names.insert(level->name).second) << "two levels named " << level->name;
        EXPECT_EQ(kernelSetNamed(level->name), level);
        ASSERT_NE(level->candidateFinder, nullptr);
        ASSERT_NE(level->mismatch, nullptr);
        for (std::size_t anchors = 1; anchors <= maxAnchors; ++anchors)
            for (std::size_t variants : {1, 2, 3, 32}) EXPECT_NE(level->candidateFinder(anchors, variants), nullptr);
    }
    EXPECT_EQ(kernelSetNamed("no such level"), nullptr);
    EXPECT_EQ(kernelSetNamed(""), nullptr);

    const std::vector<const KernelSet*> supported = supportedKernelSets();
    ASSERT_FALSE(supported.empty());
    EXPECT_EQ(&bestKernelSet(), supported.front());
    // In the table's order.
    std::size_t next = 0;
    // The index only moves forward through the table. With a table A, B, C and a supported list C,
    // A, it stops at 2 for C, then runs to 3 looking for A, and the check fails.
    for (const KernelSet* level : supported) {
        while (next < table.size() && table[next] != level) ++next;
        EXPECT_LT(next, table.size()) << level->name << " out of the table's order";
    }
}

TEST(KernelTable, CacheSearchesAtItsLevel) {
    // The patterns only view these templates, so they are named locals that outlive each search
    // for a matcher.
    const std::vector<std::vector<unsigned char>> templates = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 9, 9, 9}};
    const std::vector<unsigned char> mask = {0, 0, 1, 0};
    BlockPatterns patterns;
    patterns.templates = templates;
    patterns.mask = mask;
    patterns.length = 4;
    for (const KernelSet* level : supportedKernelSets()) {
        MatcherCache cache(*level);
        EXPECT_EQ(&cache.kernels(), level);
        const MultiMatcher* matcher = cache.matcherFor(patterns);
        ASSERT_NE(matcher, nullptr);
        EXPECT_EQ(matcher->kernels, level) << level->name;
        EXPECT_EQ(matcher->mismatch, level->mismatch) << level->name;
        // The number of anchors is the matcher's own choice, so the expected finder is looked up
        // with the count it settled on and with 3, the number of templates.
        EXPECT_EQ(matcher->filter.find, level->candidateFinder(matcher->filter.count, 3)) << level->name;
    }
    MatcherCache best;
    EXPECT_EQ(&best.kernels(), &bestKernelSet());
}

}  // namespace
