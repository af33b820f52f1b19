#include "scan/candidate_finder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#if VPATCHER_X86_SIMD
#include <immintrin.h>
#endif
#if VPATCHER_NEON_SIMD
#include <arm_neon.h>
#endif

namespace vpatcher {

namespace {

CandidateBlock findPortable(const AnchorFilter& filter, const unsigned char* data, std::size_t from, std::size_t to) {
    for (std::size_t start = from; start < to; start += candidateLanes) {
        std::size_t lanes = std::min(candidateLanes, to - start);
        std::uint32_t found = 0;
        for (std::size_t i = 0; i < lanes; ++i)
            if (anchorVariants(filter, data + start + i) != 0) found |= 1u << i;
        if (found != 0) return {start, found};
    }
    return {to, 0};
}

#if VPATCHER_X86_SIMD || VPATCHER_NEON_SIMD

// Lane bits of a block, cut off at position to.
std::uint32_t lanesBelow(std::size_t start, std::size_t to) {
    std::size_t left = to - start;
    return left >= candidateLanes ? ~0u : (1u << left) - 1;
}

// The lanes among `lanes` that pass the exact check. Kept out of line, so
// that the vector loops around it keep their registers.
__attribute__((noinline)) std::uint32_t exactLanes(const AnchorFilter& filter, const unsigned char* data,
                                                   std::size_t start, std::uint32_t lanes) {
    std::uint32_t exact = 0;
    for (std::uint32_t rest = lanes; rest != 0; rest &= rest - 1) {
        unsigned lane = static_cast<unsigned>(std::countr_zero(rest));
        if (anchorVariants(filter, data + start + lane) != 0) exact |= 1u << lane;
    }
    return exact;
}

#endif

#if VPATCHER_X86_SIMD

// SSE2: each variant's anchor bytes compared, 16 start positions at a time.
template <std::size_t Anchors>
std::uint32_t compareLanesSse2(const AnchorFilter& filter, const unsigned char* at) {
    __m128i bytes[Anchors];
    for (std::size_t j = 0; j < Anchors; ++j)
        bytes[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + filter.positions[j]));
    __m128i any = _mm_setzero_si128();
    for (std::size_t v = 0; v < filter.compared; ++v) {
        __m128i all = _mm_cmpeq_epi8(bytes[0], _mm_load_si128(reinterpret_cast<const __m128i*>(filter.wanted[v][0])));
        for (std::size_t j = 1; j < Anchors; ++j)
            all = _mm_and_si128(
                all, _mm_cmpeq_epi8(bytes[j], _mm_load_si128(reinterpret_cast<const __m128i*>(filter.wanted[v][j]))));
        any = _mm_or_si128(any, all);
    }
    return static_cast<std::uint32_t>(_mm_movemask_epi8(any));
}

template <std::size_t Anchors>
CandidateBlock findSse2(const AnchorFilter& filter, const unsigned char* data, std::size_t from, std::size_t to) {
    for (std::size_t start = from; start < to; start += candidateLanes) {
        std::uint32_t found = compareLanesSse2<Anchors>(filter, data + start) |
                              compareLanesSse2<Anchors>(filter, data + start + 16) << 16;
        found &= lanesBelow(start, to);
        if (found != 0) return {start, found};
    }
    return {to, 0};
}

// AVX2 for one or two variants: the same comparisons, 32 positions at a
// time, two blocks per round where the range allows.
template <std::size_t Variants, std::size_t Anchors>
__attribute__((target("avx2"), always_inline)) inline __m256i compareLanesAvx2(
    const __m256i (&wanted)[Variants][Anchors], const std::uint32_t* positions, const unsigned char* at) {
    __m256i bytes[Anchors];
    for (std::size_t j = 0; j < Anchors; ++j)
        bytes[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + positions[j]));
    __m256i any = _mm256_setzero_si256();
    for (std::size_t v = 0; v < Variants; ++v) {
        __m256i all = _mm256_cmpeq_epi8(bytes[0], wanted[v][0]);
        for (std::size_t j = 1; j < Anchors; ++j)
            all = _mm256_and_si256(all, _mm256_cmpeq_epi8(bytes[j], wanted[v][j]));
        any = _mm256_or_si256(any, all);
    }
    return any;
}

template <std::size_t Variants, std::size_t Anchors>
__attribute__((target("avx2"))) CandidateBlock findAvx2Compare(const AnchorFilter& filter, const unsigned char* data,
                                                               std::size_t from, std::size_t to) {
    __m256i wanted[Variants][Anchors];
    std::uint32_t positions[Anchors];
    for (std::size_t j = 0; j < Anchors; ++j) positions[j] = filter.positions[j];
    for (std::size_t v = 0; v < Variants; ++v)
        for (std::size_t j = 0; j < Anchors; ++j)
            wanted[v][j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(filter.wanted[v][j]));
    std::size_t start = from;
    for (; start + 2 * candidateLanes <= to; start += 2 * candidateLanes) {
        __m256i first = compareLanesAvx2<Variants, Anchors>(wanted, positions, data + start);
        __m256i second = compareLanesAvx2<Variants, Anchors>(wanted, positions, data + start + candidateLanes);
        __m256i either = _mm256_or_si256(first, second);
        if (_mm256_testz_si256(either, either)) continue;
        std::uint32_t lanes = static_cast<std::uint32_t>(_mm256_movemask_epi8(first));
        if (lanes != 0) return {start, lanes};
        return {start + candidateLanes, static_cast<std::uint32_t>(_mm256_movemask_epi8(second))};
    }
    for (; start < to; start += candidateLanes) {
        __m256i any = compareLanesAvx2<Variants, Anchors>(wanted, positions, data + start);
        std::uint32_t lanes = static_cast<std::uint32_t>(_mm256_movemask_epi8(any)) & lanesBelow(start, to);
        if (lanes != 0) return {start, lanes};
    }
    return {to, 0};
}

// AVX2 for three variants or more: each byte's two nibbles look up the set
// of variants (eight buckets) that accept it, and the sets of all anchors are
// intersected; one pass serves every variant. Returns the buckets per lane.
template <std::size_t Anchors>
__attribute__((target("avx2"), always_inline)) inline __m256i nibbleBucketsAvx2(const __m256i (&low)[Anchors],
                                                                                const __m256i (&high)[Anchors],
                                                                                const std::uint32_t* positions,
                                                                                const unsigned char* at) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    __m256i buckets = _mm256_set1_epi8(-1);
    for (std::size_t j = 0; j < Anchors; ++j) {
        __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + positions[j]));
        __m256i lowHits = _mm256_shuffle_epi8(low[j], _mm256_and_si256(bytes, nibble));
        __m256i highHits = _mm256_shuffle_epi8(high[j], _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble));
        buckets = _mm256_and_si256(buckets, _mm256_and_si256(lowHits, highHits));
    }
    return buckets;
}

__attribute__((target("avx2"), always_inline)) inline std::uint32_t nonEmptyLanes(__m256i buckets) {
    return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(buckets, _mm256_setzero_si256())));
}

template <std::size_t Anchors>
__attribute__((target("avx2"))) CandidateBlock findAvx2Nibbles(const AnchorFilter& filter, const unsigned char* data,
                                                               std::size_t from, std::size_t to) {
    __m256i low[Anchors], high[Anchors];
    std::uint32_t positions[Anchors];
    for (std::size_t j = 0; j < Anchors; ++j) {
        low[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(filter.lowNibbles[j]));
        high[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(filter.highNibbles[j]));
        positions[j] = filter.positions[j];
    }
    std::size_t start = from;
    // Two blocks a round pay where the tables leave registers for both.
    for (; Anchors <= 3 && start + 2 * candidateLanes <= to; start += 2 * candidateLanes) {
        __m256i first = nibbleBucketsAvx2<Anchors>(low, high, positions, data + start);
        __m256i second = nibbleBucketsAvx2<Anchors>(low, high, positions, data + start + candidateLanes);
        __m256i either = _mm256_or_si256(first, second);
        if (_mm256_testz_si256(either, either)) continue;
        // Buckets shared by two variants let some positions through that
        // the exact check rejects: reject them here, without leaving the loop.
        std::uint32_t lanes = exactLanes(filter, data, start, nonEmptyLanes(first));
        if (lanes != 0) return {start, lanes};
        lanes = exactLanes(filter, data, start + candidateLanes, nonEmptyLanes(second));
        if (lanes != 0) return {start + candidateLanes, lanes};
    }
    for (; start < to; start += candidateLanes) {
        std::uint32_t lanes =
            nonEmptyLanes(nibbleBucketsAvx2<Anchors>(low, high, positions, data + start)) & lanesBelow(start, to);
        lanes = exactLanes(filter, data, start, lanes);
        if (lanes != 0) return {start, lanes};
    }
    return {to, 0};
}

template <std::size_t Anchors>
struct Sse2Kernel {
    static constexpr CandidateFinder find = findSse2<Anchors>;
};
template <std::size_t Anchors>
struct Avx2CompareOneKernel {
    static constexpr CandidateFinder find = findAvx2Compare<1, Anchors>;
};
template <std::size_t Anchors>
struct Avx2CompareTwoKernel {
    static constexpr CandidateFinder find = findAvx2Compare<2, Anchors>;
};
template <std::size_t Anchors>
struct Avx2NibbleKernel {
    static constexpr CandidateFinder find = findAvx2Nibbles<Anchors>;
};

#endif

#if VPATCHER_NEON_SIMD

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
    uint8x16_t wanted[Variants][Anchors];
    std::uint32_t positions[Anchors];
    for (std::size_t j = 0; j < Anchors; ++j) positions[j] = filter.positions[j];
    for (std::size_t v = 0; v < Variants; ++v)
        for (std::size_t j = 0; j < Anchors; ++j) wanted[v][j] = vld1q_u8(filter.wanted[v][j]);
    for (std::size_t start = from; start < to; start += candidateLanes) {
        uint8x16_t first = compareLanesNeon<Variants, Anchors>(wanted, positions, data + start);
        uint8x16_t second = compareLanesNeon<Variants, Anchors>(wanted, positions, data + start + 16);
        if (!anyLaneNeon(first, second)) continue;
        std::uint32_t lanes = laneBitsNeon(first, second) & lanesBelow(start, to);
        if (lanes != 0) return {start, lanes};
    }
    return {to, 0};
}

// Three variants or more: the nibble tables of the AVX2 kernel, looked up
// with table instructions, one pass for every variant.
template <std::size_t Anchors>
inline uint8x16_t nibbleBucketsNeon(const uint8x16_t (&low)[Anchors], const uint8x16_t (&high)[Anchors],
                                    const std::uint32_t* positions, const unsigned char* at) {
    const uint8x16_t nibble = vdupq_n_u8(0x0F);
    uint8x16_t buckets = vdupq_n_u8(0xFF);
    for (std::size_t j = 0; j < Anchors; ++j) {
        uint8x16_t bytes = vld1q_u8(at + positions[j]);
        uint8x16_t lowHits = vqtbl1q_u8(low[j], vandq_u8(bytes, nibble));
        uint8x16_t highHits = vqtbl1q_u8(high[j], vshrq_n_u8(bytes, 4));
        buckets = vandq_u8(buckets, vandq_u8(lowHits, highHits));
    }
    return vtstq_u8(buckets, buckets);
}

template <std::size_t Anchors>
CandidateBlock findNeonNibbles(const AnchorFilter& filter, const unsigned char* data, std::size_t from,
                               std::size_t to) {
    uint8x16_t low[Anchors], high[Anchors];
    std::uint32_t positions[Anchors];
    for (std::size_t j = 0; j < Anchors; ++j) {
        low[j] = vld1q_u8(filter.lowNibbles[j]);
        high[j] = vld1q_u8(filter.highNibbles[j]);
        positions[j] = filter.positions[j];
    }
    for (std::size_t start = from; start < to; start += candidateLanes) {
        uint8x16_t first = nibbleBucketsNeon<Anchors>(low, high, positions, data + start);
        uint8x16_t second = nibbleBucketsNeon<Anchors>(low, high, positions, data + start + 16);
        if (!anyLaneNeon(first, second)) continue;
        // Buckets shared by two variants let some positions through that
        // the exact check rejects.
        std::uint32_t lanes = exactLanes(filter, data, start, laneBitsNeon(first, second) & lanesBelow(start, to));
        if (lanes != 0) return {start, lanes};
    }
    return {to, 0};
}

template <std::size_t Anchors>
struct NeonCompareOneKernel {
    static constexpr CandidateFinder find = findNeonCompare<1, Anchors>;
};
template <std::size_t Anchors>
struct NeonCompareTwoKernel {
    static constexpr CandidateFinder find = findNeonCompare<2, Anchors>;
};
template <std::size_t Anchors>
struct NeonNibbleKernel {
    static constexpr CandidateFinder find = findNeonNibbles<Anchors>;
};

#endif

#if VPATCHER_X86_SIMD || VPATCHER_NEON_SIMD
template <template <std::size_t> class Kernel, std::size_t... Counts>
constexpr CandidateFinder pickByCount(std::size_t count, std::index_sequence<Counts...>) {
    CandidateFinder finders[] = {Kernel<Counts + 1>::find...};
    return finders[count - 1];
}
#endif

CandidateFinder chooseKernel(SimdLevel level, std::size_t anchors, std::size_t variants) {
#if VPATCHER_X86_SIMD || VPATCHER_NEON_SIMD
    using Counts = std::make_index_sequence<maxAnchors>;
#endif
#if VPATCHER_X86_SIMD
    if (level == SimdLevel::Avx2 && variants == 1) return pickByCount<Avx2CompareOneKernel>(anchors, Counts{});
    if (level == SimdLevel::Avx2 && variants == 2) return pickByCount<Avx2CompareTwoKernel>(anchors, Counts{});
    if (level == SimdLevel::Avx2) return pickByCount<Avx2NibbleKernel>(anchors, Counts{});
    if (level == SimdLevel::Sse2) return pickByCount<Sse2Kernel>(anchors, Counts{});
#endif
#if VPATCHER_NEON_SIMD
    if (level == SimdLevel::Neon && variants == 1) return pickByCount<NeonCompareOneKernel>(anchors, Counts{});
    if (level == SimdLevel::Neon && variants == 2) return pickByCount<NeonCompareTwoKernel>(anchors, Counts{});
    if (level == SimdLevel::Neon) return pickByCount<NeonNibbleKernel>(anchors, Counts{});
#endif
    (void)level;
    (void)anchors;
    (void)variants;
    return findPortable;
}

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
        groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(bestB));
    }
    std::vector<unsigned> bucket(patterns.size(), 0);
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (VariantIndex v : groups[g].members) bucket[static_cast<std::size_t>(v)] = static_cast<unsigned>(g);
    return bucket;
}

}  // namespace

void buildAnchorFilter(AnchorFilter& filter, const std::vector<const unsigned char*>& patterns, VariantSet variants,
                       const std::vector<std::uint32_t>& positions, SimdLevel level) {
    filter.count = std::min(positions.size(), maxAnchors);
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
            std::fill(filter.wanted[i][j], filter.wanted[i][j] + 32, byte);
            unsigned char bit = static_cast<unsigned char>(1u << bucket[static_cast<std::size_t>(v)]);
            for (std::size_t half = 0; half < 32; half += 16) {
                filter.lowNibbles[j][half + (byte & 0x0F)] |= bit;
                filter.highNibbles[j][half + (byte >> 4)] |= bit;
            }
        }
    }
    filter.find = chooseKernel(level, filter.count, filter.compared);
}

}  // namespace vpatcher
