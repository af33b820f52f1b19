// The in-memory search's defences: more anchors when too many positions pass
// the filter, and two-way matching when confirmations cost too much, with
// the same results as a plain search.
#include "scan/kernel_levels.h"
#include "scan/multi_matcher.h"
#include "scan/scan_cases.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vpatcher;

namespace {

struct Expected {
    std::size_t position;
    int variant;
};

// The plain search: every start position in order, every variant.
Expected plainFirstMatch(const std::vector<Bytes>& templates, const Bytes& mask, const Bytes& data) {
    const std::size_t length = mask.size();
    for (std::size_t p = 0; p + length <= data.size(); ++p)
        for (std::size_t v = 0; v < templates.size(); ++v) {
            bool match = true;
            for (std::size_t k = 0; k < length && match; ++k) match = mask[k] != 0 || data[p + k] == templates[v][k];
            if (match) return {p, static_cast<int>(v)};
        }
    return {0, -1};
}

MatchHit search(vpatcher::MultiMatcher& matcher, const std::vector<Bytes>& templates, const Bytes& mask, const Bytes& data,
                const KernelSet& level) {
    std::vector<const unsigned char*> pointers;
    for (const Bytes& pattern : templates) pointers.push_back(pattern.data());
    prepareMatcher(matcher, pointers, mask.data(), mask.size(), level);
    Bytes padded = data;
    padded.resize(data.size() + matcherOverread);
    std::size_t end = data.size() >= mask.size() ? data.size() - mask.size() + 1 : 0;
    return findFirstMatch(matcher, padded.data(), 0, end, ~VariantSet{0});
}

class MultiMatcher : public AtEveryLevel {};

// Period-two data and a template of the same period broken in its middle:
// every other position passes anchors taken from the template's ends, and
// each fails at the break, which the filter then takes as an anchor.
TEST_P(MultiMatcher, TakesTheFailingPositionAsAnchor) {
    {
        const KernelSet& kernels = level();
        for (bool plantAtEnd : {false, true}) {
            Bytes pattern = periodic("AB", 256);
            pattern[128] = 'B';
            Bytes mask(256, 0);
            Bytes data = periodic("AB", 60000);
            if (plantAtEnd) plant(data, 50000, pattern, mask);
            vpatcher::MultiMatcher matcher;
            MatchHit hit = search(matcher, {pattern}, mask, data, kernels);
            Expected expected = plainFirstMatch({pattern}, mask, data);
            EXPECT_EQ(hit.variant, expected.variant);
            if (expected.variant >= 0) {
                EXPECT_EQ(hit.position, expected.position);
            }
            EXPECT_NE(std::find(matcher.anchors.begin(), matcher.anchors.end(), 128u), matcher.anchors.end());
            EXPECT_FALSE(matcher.variants[0].byRun);
        }
    }
}

// Runs of 'A' broken by a 'C' about every twenty bytes, and a template of 256
// 'A's: every position passes any anchors, and each fails at a different
// place, so no anchor helps; the search goes over to two-way matching.
TEST_P(MultiMatcher, SwitchesToTwoWayWhenFailuresMove) {
    CaseMaker maker(12);
    {
        const KernelSet& kernels = level();
        Bytes pattern = periodic("A", 256);
        Bytes mask(256, 0);
        Bytes data = periodic("A", 80000);
        for (std::size_t at = maker.below(20); at < data.size(); at += 1 + maker.below(38)) data[at] = 'C';
        plant(data, 70000, pattern, mask);
        vpatcher::MultiMatcher matcher;
        MatchHit hit = search(matcher, {pattern}, mask, data, kernels);
        Expected expected = plainFirstMatch({pattern}, mask, data);
        EXPECT_EQ(hit.variant, expected.variant);
        EXPECT_EQ(hit.position, expected.position);
        EXPECT_TRUE(matcher.variants[0].byRun);
    }
}

// Sought through its run, a variant is still confirmed over the whole
// template: here every other position is variable, the run is one byte long
// and occurs almost everywhere.
TEST_P(MultiMatcher, RunHitsAreConfirmed) {
    CaseMaker maker(13);
    {
        const KernelSet& kernels = level();
        Bytes pattern = periodic("A", 301);
        Bytes mask(301, 0);
        for (std::size_t k = 1; k < 301; k += 2) mask[k] = 1;
        Bytes data = periodic("A", 80000);
        for (std::size_t at = maker.below(10); at < data.size(); at += 1 + maker.below(18)) data[at] = 'C';
        plant(data, 70001, pattern, mask);
        vpatcher::MultiMatcher matcher;
        MatchHit hit = search(matcher, {pattern}, mask, data, kernels);
        Expected expected = plainFirstMatch({pattern}, mask, data);
        EXPECT_EQ(hit.variant, expected.variant);
        EXPECT_EQ(hit.position, expected.position);
        EXPECT_TRUE(matcher.variants[0].byRun);
    }
}

// Ten variants over four letters: two anchors pass most positions, so the
// filter takes more, and the results stay those of the plain search.
TEST_P(MultiMatcher, TakesMoreAnchorsOnLowEntropyData) {
    CaseMaker maker(11);
    {
        const KernelSet& kernels = level();
        std::vector<Bytes> templates;
        for (int v = 0; v < 10; ++v) templates.push_back(maker.bytes(16, letters("ACGT")));
        Bytes mask = maker.mask(16, 0.25);
        Bytes data = maker.bytes(100000, letters("ACGT"));
        vpatcher::MultiMatcher matcher;
        MatchHit hit = search(matcher, templates, mask, data, kernels);
        Expected expected = plainFirstMatch(templates, mask, data);
        EXPECT_EQ(hit.variant, expected.variant);
        if (expected.variant >= 0) {
            EXPECT_EQ(hit.position, expected.position);
        }
        EXPECT_GT(matcher.anchors.size(), 2u);
    }
}

VPATCHER_AT_EVERY_LEVEL(MultiMatcher);

}  // namespace
