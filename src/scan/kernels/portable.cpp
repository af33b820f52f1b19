// Plain C++ for any processor: the level every build holds, and the
// reference the vector levels are compared with.
#include "scan/kernels/kernel_set.h"
#include "scan/kernels/level_parts.h"
#include "scan/word_load.h"

#include <algorithm>
#include <bit>

namespace vpatcher {

// Asks anchorVariants only at the lanes already set, so the result is a subset of them: for lanes
// 0b1010 it checks start + 1 and start + 3, and returns 0b0010 if the second fails. Zero tells a
// kernel such as findNeonNibbles to go on to the next block.
__attribute__((noinline)) std::uint32_t exactLanes(const AnchorFilter& filter, const unsigned char* data,
                                                   std::size_t start, std::uint32_t lanes) {
    std::uint32_t exact = 0;
    // Each round clears the lowest set bit, so countr_zero never sees zero.
    for (std::uint32_t rest = lanes; rest != 0; rest &= rest - 1) {
        const unsigned lane = static_cast<unsigned>(std::countr_zero(rest));
        if (anchorVariants(filter, data + start + lane) != 0) exact |= 1u << lane;
    }
    return exact;
}

namespace {

// The exact check at each position.
CandidateBlock findPortable(const AnchorFilter& filter, const unsigned char* data, std::size_t from, std::size_t to) {
    for (std::size_t start = from; start < to; start += candidateLanes) {
        // The last block may be short, and the cut keeps bits at or beyond `to` unset: with 32
        // lanes and to - start = 8, only bits 0 to 7 can be set.
        const std::size_t lanes = std::min(candidateLanes, to - start);
        std::uint32_t found = 0;
        for (std::size_t i = 0; i < lanes; ++i)
            if (anchorVariants(filter, data + start + i) != 0) found |= 1u << i;
        if (found != 0) return {start, found};
    }
    // A start equal to `to` is how searchFiltered learns that no candidate is left.
    return {to, 0};
}

struct Portable {
    // One kernel for every count.
    template <std::size_t, std::size_t>
    static constexpr CandidateFinder compare = findPortable;
    template <std::size_t>
    static constexpr CandidateFinder many = findPortable;

    static bool differs(const unsigned char* data, const unsigned char* pattern, const unsigned char* care) {
        // Differing bits of all words are gathered without an early exit; a zero care byte drops
        // its position.
        std::uint64_t differ = 0;
        for (std::size_t i = 0; i < compareBlockBytes; i += 8)
            differ |= (loadWord(data + i) ^ loadWord(pattern + i)) & loadWord(care + i);
        return differ != 0;
    }
};

}  // namespace

extern const KernelSet portableKernels{"portable", onEveryProcessor, finderFor<Portable>, firstMismatch<Portable>};

}  // namespace vpatcher
