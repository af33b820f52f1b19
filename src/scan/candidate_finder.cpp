/*
 * Prepares the tables that the candidate kernels read. Each chosen variant's template bytes at the
 * anchor positions go into an exact table of variant bits, into repeated compare vectors and into
 * nibble tables with one bit per bucket. The buckets are settled before the nibble tables are
 * filled, and the kernel is picked from the final counts of anchors and variants.
 */
#include "scan/candidate_finder.h"

#include "scan/kernels/kernel_set.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace vpatcher {

namespace {

// With more than eight variants, some share a bucket of the nibble kernel,
// and a byte made of one's low and another's high nibble passes it falsely.
// Groups are merged, cheapest first, where the merged nibble sets let the
// fewest bytes through.
std::vector<unsigned> assignBuckets(const std::vector<const unsigned char*>& patterns,
                                    const std::vector<VariantIndex>& variants,
                                    const std::vector<std::uint32_t>& positions, std::size_t anchors) {
    struct Group {
        std::vector<VariantIndex> members;
        std::uint16_t low[maxAnchors] = {};
        std::uint16_t high[maxAnchors] = {};
    };
    // Counts the byte combinations a group lets through, over all anchors. With one anchor, 0x12
    // and 0x34 merge to low nibbles {2, 4} and high nibbles {1, 3}: 2 * 2 = 4 bytes pass where two
    // are wanted, a cost of 4 - 1 - 1 = 2. Merging 0x12 and 0x13 costs 0.
    auto passing = [anchors](const Group& g) {
        double bytes = 1;
        for (std::size_t j = 0; j < anchors; ++j) bytes *= std::popcount(g.low[j]) * std::popcount(g.high[j]);
        return bytes;
    };
    auto merged = [anchors](const Group& a, const Group& b) {
        Group g = a;
        g.members.insert(g.members.end(), b.members.begin(), b.members.end());
        for (std::size_t j = 0; j < anchors; ++j) {
            g.low[j] |= b.low[j];
            g.high[j] |= b.high[j];
        }
        return g;
    };
    std::vector<Group> groups;
    for (VariantIndex v : variants) {
        Group g;
        g.members.push_back(v);
        for (std::size_t j = 0; j < anchors; ++j) {
            unsigned char byte = patterns[static_cast<std::size_t>(v)][positions[j]];
            g.low[j] = static_cast<std::uint16_t>(1u << (byte & 0x0F));
            g.high[j] = static_cast<std::uint16_t>(1u << (byte >> 4));
        }
        groups.push_back(g);
    }
    // Ends with at most eight groups, so that each group number fits as a bit of an unsigned char.
    // Eight variants or fewer skip the loop and keep a bucket each.
    while (groups.size() > 8) {
        std::size_t bestA = 0, bestB = 1;
        double bestCost = INFINITY;
        for (std::size_t a = 0; a < groups.size(); ++a)
            for (std::size_t b = a + 1; b < groups.size(); ++b) {
                double cost = passing(merged(groups[a], groups[b])) - passing(groups[a]) - passing(groups[b]);
                if (cost < bestCost) {
                    bestCost = cost;
                    bestA = a;
                    bestB = b;
                }
            }
        groups[bestA] = merged(groups[bestA], groups[bestB]);
        // bestB is above bestA, so the erase leaves the merged group in place.
        groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(bestB));
    }
    // Indexed by variant number, not by place in `variants`; entries of variants not served stay
    // 0.
    std::vector<unsigned> bucket(patterns.size(), 0);
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (VariantIndex v : groups[g].members) bucket[static_cast<std::size_t>(v)] = static_cast<unsigned>(g);
    return bucket;
}

}  // namespace

void buildAnchorFilter(AnchorFilter& filter, const std::vector<const unsigned char*>& patterns, VariantSet variants,
                       const std::vector<std::uint32_t>& positions, const KernelSet& kernels) {
    filter.count = std::min(positions.size(), maxAnchors);
    // The tables are filled with |=, so bits of an earlier build would remain without this.
    std::fill(&filter.accepts[0][0], &filter.accepts[0][0] + maxAnchors * 256, 0);
    std::fill(&filter.lowNibbles[0][0], &filter.lowNibbles[0][0] + maxAnchors * 32, 0);
    std::fill(&filter.highNibbles[0][0], &filter.highNibbles[0][0] + maxAnchors * 32, 0);
    for (std::size_t j = 0; j < filter.count; ++j) filter.positions[j] = positions[j];
    std::vector<VariantIndex> served;
    for (VariantSet rest = variants & firstVariants(patterns.size()); rest != 0; rest &= rest - 1)
        served.push_back(lowestVariant(rest));
    std::vector<unsigned> bucket = assignBuckets(patterns, served, positions, filter.count);
    filter.compared = served.size();
    for (std::size_t i = 0; i < served.size(); ++i) {
        const VariantIndex v = served[i];
        for (std::size_t j = 0; j < filter.count; ++j) {
            unsigned char byte = patterns[static_cast<std::size_t>(v)][positions[j]];
            filter.accepts[j][byte] |= variantBit(v);
            // Rows go by rank among the served variants, as the compare kernels read them from row
            // 0: with variants 3 and 7 served, 7 is in row 1.
            std::fill(filter.wanted[i][j], filter.wanted[i][j] + 32, byte);
            unsigned char bit = static_cast<unsigned char>(1u << bucket[static_cast<std::size_t>(v)]);
            // The 32-byte shuffle looks up within each 16-byte half separately. Byte 0x4A in
            // bucket 2 sets 0x04 at low entries 10 and 26 and at high entries 4 and 20.
            for (std::size_t half = 0; half < 32; half += 16) {
                filter.lowNibbles[j][half + (byte & 0x0F)] |= bit;
                filter.highNibbles[j][half + (byte >> 4)] |= bit;
            }
        }
    }
    filter.find = kernels.candidateFinder(filter.count, filter.compared);
}

}  // namespace vpatcher
