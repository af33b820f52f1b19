// 64-bit ARM: 16-byte vectors, on every such processor.
#include "scan/kernels/processor.h"

#if VPATCHER_NEON_SIMD

#include "scan/kernels/kernel_set.h"
#include "scan/kernels/level_parts.h"

#include <arm_neon.h>


namespace vpatcher {

namespace {

// 16 bytes the filter holds (the first half of its 32).
constexpr auto loadHeld = [](const unsigned char* bytes) { return vld1q_u8(bytes); };

// NEON has no instruction that gathers a bit from each byte: the bytes are
// cut to one weighted bit each and summed in pairs, three times over, which
// leaves the 32 lane bits of the two vectors in the first word.
inline std::uint32_t laneBitsNeon(uint8x16_t first, uint8x16_t second) {
    const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    uint8x16_t sums = vpaddq_u8(vandq_u8(first, weights), vandq_u8(second, weights));
    sums = vpaddq_u8(sums, sums);
    sums = vpaddq_u8(sums, sums);
    return vgetq_lane_u32(vreinterpretq_u32_u8(sums), 0);
}

inline bool anyLaneNeon(uint8x16_t first, uint8x16_t second) { return vmaxvq_u8(vorrq_u8(first, second)) != 0; }

// One or two variants: each variant's anchor bytes compared, 16 start
// positions per vector, 32 per round.
template <std::size_t Variants, std::size_t Anchors>
inline uint8x16_t compareLanesNeon(const uint8x16_t (&wanted)[Variants][Anchors], const std::uint32_t* positions,
                                   const unsigned char* at) {
    uint8x16_t bytes[Anchors];
    for (std::size_t j = 0; j < Anchors; ++j) bytes[j] = vld1q_u8(at + positions[j]);
    uint8x16_t any = vdupq_n_u8(0);
    for (std::size_t v = 0; v < Variants; ++v) {
        uint8x16_t all = vceqq_u8(bytes[0], wanted[v][0]);
        for (std::size_t j = 1; j < Anchors; ++j) all = vandq_u8(all, vceqq_u8(bytes[j], wanted[v][j]));
        any = vorrq_u8(any, all);
    }
    return any;
}

template <std::size_t Variants, std::size_t Anchors>
CandidateBlock findNeonCompare(const AnchorFilter& filter, const unsigned char* data, std::size_t from,
                               std::size_t to) {
    std::uint32_t positions[Anchors];
    takePositions(filter, positions);
    uint8x16_t wanted[Variants][Anchors];
    takeWanted(filter, wanted, loadHeld);
    for (std::size_t start = from; start < to; start += candidateLanes) {
        const uint8x16_t first = compareLanesNeon<Variants, Anchors>(wanted, positions, data + start);
        const uint8x16_t second = compareLanesNeon<Variants, Anchors>(wanted, positions, data + start + 16);
        if (!anyLaneNeon(first, second)) continue;
        const std::uint32_t lanes = laneBitsNeon(first, second) & lanesBelow(start, to);
        if (lanes != 0) return {start, lanes};
    }
    return {to, 0};
}

// Three variants or more: nibble tables (see the AVX2 level), looked up with
// table instructions, one pass for every variant.
template <std::size_t Anchors>
inline uint8x16_t nibbleBucketsNeon(const uint8x16_t (&low)[Anchors], const uint8x16_t (&high)[Anchors],
                                    const std::uint32_t* positions, const unsigned char* at) {
    const uint8x16_t nibble = vdupq_n_u8(0x0F);
    uint8x16_t buckets = vdupq_n_u8(0xFF);
    for (std::size_t j = 0; j < Anchors; ++j) {
        const uint8x16_t bytes = vld1q_u8(at + positions[j]);
        const uint8x16_t lowHits = vqtbl1q_u8(low[j], vandq_u8(bytes, nibble));
        const uint8x16_t highHits = vqtbl1q_u8(high[j], vshrq_n_u8(bytes, 4));
        buckets = vandq_u8(buckets, vandq_u8(lowHits, highHits));
    }
    return vtstq_u8(buckets, buckets);
}

template <std::size_t Anchors>
CandidateBlock findNeonNibbles(const AnchorFilter& filter, const unsigned char* data, std::size_t from,
                               std::size_t to) {
    std::uint32_t positions[Anchors];
    takePositions(filter, positions);
    uint8x16_t low[Anchors], high[Anchors];
    takeNibbles(filter, low, high, loadHeld);
    for (std::size_t start = from; start < to; start += candidateLanes) {
        const uint8x16_t first = nibbleBucketsNeon<Anchors>(low, high, positions, data + start);
        const uint8x16_t second = nibbleBucketsNeon<Anchors>(low, high, positions, data + start + 16);
        if (!anyLaneNeon(first, second)) continue;
        // Buckets shared by two variants let some positions through that
        // the exact check rejects.
        const std::uint32_t lanes =
            exactLanes(filter, data, start, laneBitsNeon(first, second) & lanesBelow(start, to));
        if (lanes != 0) return {start, lanes};
    }
    return {to, 0};
}

struct Neon {
    // A compare block in two vectors.
    static bool differs(const unsigned char* data, const unsigned char* pattern, const unsigned char* care) {
        const uint8x16_t low = vandq_u8(veorq_u8(vld1q_u8(data), vld1q_u8(pattern)), vld1q_u8(care));
        const uint8x16_t high =
            vandq_u8(veorq_u8(vld1q_u8(data + 16), vld1q_u8(pattern + 16)), vld1q_u8(care + 16));
        return vmaxvq_u8(vorrq_u8(low, high)) != 0;
    }

    template <std::size_t Variants, std::size_t Anchors>
    static constexpr CandidateFinder compare = findNeonCompare<Variants, Anchors>;
    template <std::size_t Anchors>
    static constexpr CandidateFinder many = findNeonNibbles<Anchors>;
};

}  // namespace

extern const KernelSet neonKernels{"neon", onEveryProcessor, finderFor<Neon>, firstMismatch<Neon>};

}  // namespace vpatcher

#endif
