// The first, cheap stage of the search: positions where every anchor byte of
// some variant is present. Each anchor is a block position; a candidate is a
// start position p with data[p + anchor] equal to the variant's template byte
// there, for every anchor. The vector kernels test 16 or 32 start positions
// at once.
#pragma once

#include "scan/variants.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vpatcher {

struct KernelSet;

constexpr std::size_t maxAnchors = 8;
constexpr std::size_t candidateLanes = 32;  // start positions per block a kernel reports
// How far a kernel reads beyond the last anchor byte of the last start
// position it is asked about: buffers given to it carry this much padding.
constexpr std::size_t candidateOverread = candidateLanes;

struct CandidateBlock {
    std::size_t start;    // first start position of the block
    std::uint32_t lanes;  // bit i: start + i is a candidate
};

struct AnchorFilter;
using CandidateFinder = CandidateBlock (*)(const AnchorFilter& filter, const unsigned char* data, std::size_t from,
                                           std::size_t to);

struct AnchorFilter {
    std::size_t count = 0;                     // anchors in use, at least 1
    std::uint32_t positions[maxAnchors] = {};  // block position of each anchor
    // The variants whose template holds the byte at the anchor: exact, and
    // what the portable kernel and the final check of a candidate use.
    VariantSet accepts[maxAnchors][256] = {};
    // The compare kernels: each variant's anchor bytes, repeated across a vector.
    std::size_t compared = 0;
    alignas(32) unsigned char wanted[maxSearchVariants][maxAnchors][32] = {};
    // The nibble kernel: for each anchor, bit (v mod 8) set at the low and at
    // the high nibble of variant v's byte, repeated in both 16-byte halves.
    alignas(32) unsigned char lowNibbles[maxAnchors][32] = {};
    alignas(32) unsigned char highNibbles[maxAnchors][32] = {};
    CandidateFinder find = nullptr;
};

// Sets the filter up for the variants of `variants` (patterns[v] is variant
// v's template) at the given anchor positions (1 to maxAnchors of them),
// with the fastest kernel of `kernels` for that many variants.
void buildAnchorFilter(AnchorFilter& filter, const std::vector<const unsigned char*>& patterns, VariantSet variants,
                       const std::vector<std::uint32_t>& positions, const KernelSet& kernels);

// The first block of start positions in [from, to) holding a candidate,
// lanes limited to positions below to; start >= to when there is none. The
// kernels of the nibble kind may report a few positions that the exact
// check (anchorVariants) then rejects.
inline CandidateBlock findCandidates(const AnchorFilter& filter, const unsigned char* data, std::size_t from,
                                     std::size_t to) {
    return filter.find(filter, data, from, to);
}

// The variants whose every anchor byte is present at start position p.
inline VariantSet anchorVariants(const AnchorFilter& filter, const unsigned char* at) {
    VariantSet found = filter.accepts[0][at[filter.positions[0]]];
    for (std::size_t j = 1; j < filter.count && found != 0; ++j) found &= filter.accepts[j][at[filter.positions[j]]];
    return found;
}

}  // namespace vpatcher
