// The search of a buffer for the first start position at which any of the
// variants' templates matches under the common mask.
//
// Candidates come from the anchor filter, in one pass for all the variants it
// serves, and are confirmed by masked block compares. The work is watched:
// when too many positions pass the filter, it takes another anchor (the
// position at which the last candidate failed, which on repetitive data
// rejects the positions that keep failing there); when a
// variant's confirmations still cost too much for the bytes searched (long
// templates over repetitive data), that variant leaves the filter and is
// sought through its longest run of fixed bytes with two-way matching, which
// takes linear time whatever the data, and is confirmed only where the run
// occurs.
#pragma once

#include "scan/anchor_choice.h"
#include "scan/block_compare.h"
#include "scan/candidate_finder.h"
#include "scan/kernels/kernel_set.h"
#include "scan/two_way.h"
#include "scan/variants.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vpatcher {

// Bytes beyond the last byte of the last block searched that the search may
// read (and ignore): buffers given to it carry this much padding.
constexpr std::size_t matcherOverread = 64;

struct VariantSearch {
    std::vector<unsigned char> pattern;  // the template, zero-padded to whole compare blocks
    bool byRun = false;                  // sought through the longest run of fixed bytes
    TwoWayNeedle run;                    // prepared when byRun
    std::size_t retryBlock = 0;          // the block that failed last, compared first
    std::uint64_t work = 0;              // confirmation cost since the filter last changed
};

struct MultiMatcher {
    std::size_t length = 0;           // L
    std::size_t blocks = 0;           // compare blocks per template
    std::vector<unsigned char> care;  // 0xFF at the fixed positions, zero-padded like the patterns
    std::vector<std::uint32_t> fixedPositions;
    std::size_t runStart = 0;  // the longest run of consecutive fixed positions
    std::size_t runLength = 0;
    std::vector<VariantSearch> variants;
    std::vector<const unsigned char*> patterns;  // variants[v].pattern.data()
    const KernelSet* kernels = nullptr;  // the vector level searched at
    BlockMismatchFinder mismatch = nullptr;  // its block compare
    VariantSet filtered = 0;             // the variants the anchor filter serves
    AnchorPlan plan;                     // anchor order for those, by the rarity of their bytes
    std::vector<std::uint32_t> anchors;  // anchor positions in use
    AnchorFilter filter;
    // Since the filter last changed:
    std::uint64_t positions = 0;   // start positions searched
    std::uint64_t candidates = 0;  // positions that passed the filter
    std::uint64_t work = 0;        // confirmation cost, in compare blocks and calls
};

struct MatchHit {
    std::size_t position = 0;
    VariantIndex variant = noVariant;
};

// Prepares the search for templates[0..count) (each of `length` bytes)
// under the mask (`length` bytes, non-zero at variable positions), with the
// kernels of one vector level, which must outlive the matcher.
void prepareMatcher(MultiMatcher& matcher, const std::vector<const unsigned char*>& templates,
                    const unsigned char* mask, std::size_t length, const KernelSet& kernels);

// A matcher of its own for another thread, prepared as `from` is now.
void copyMatcher(MultiMatcher& to, const MultiMatcher& from);

// The smallest start position p in [from, to) at which a variant of `active`
// matches data[p, p + L), with the lowest such variant; variant noVariant
// when there is none. data must be readable up to to - 1 + L + matcherOverread.
MatchHit findFirstMatch(MultiMatcher& matcher, const unsigned char* data, std::size_t from, std::size_t to,
                        VariantSet active);

}  // namespace vpatcher
