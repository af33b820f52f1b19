/*
 * Scans data in blocks of candidateLanes start positions and returns the first block where anchor
 * bytes may fit a variant, as the block's start and one bit per position; {to, 0} means none.
 * buildAnchorFilter fills the tables from the patterns and picks a kernel by SIMD level, anchor
 * count and number of variants. All kernels share one signature, so filter.find can hold whichever
 * was picked. The vector kernels load whole blocks, so the data must be readable past to, up to
 * the end of the last block plus the largest anchor position.
 */
#include "patch/candidate_finder.h"

#include <algorithm>
#include <utility>

#if VPATCHER_X86_SIMD
#include <immintrin.h>
#endif

namespace {

// Lane bits of a block, cut off at position to.
std::uint32_t lanesBelow(std::size_t start, std::size_t to) {
    // Shifting a 32-bit value by 32 is undefined, so a full block gets all ones directly; with 5
    // positions left the mask is 31. start must be below to.
    std::size_t left = to - start;
    return left >= candidateLanes ? ~0u : (1u << left) - 1;
}

CandidateBlock findPortable(const AnchorFilter& filter, const unsigned char* data, std::size_t from,
                            std::size_t to) {
    for (std::size_t start = from; start < to; start += candidateLanes) {
        std::size_t lanes = std::min(candidateLanes, to - start);
        std::uint32_t found = 0;
        for (std::size_t i = 0; i < lanes; ++i)
            if (anchorVariants(filter, data + start + i) != 0) found |= 1u << i;
        if (found != 0) return {start, found};
    }
    return {to, 0};
}

#if VPATCHER_X86_SIMD

// SSE2: each variant's anchor bytes compared, 16 start positions at a time.
template <std::size_t Anchors>
std::uint32_t compareLanesSse2(const AnchorFilter& filter, const unsigned char* at) {
    __m128i bytes[Anchors];
    for (std::size_t j = 0; j < Anchors; ++j)
        bytes[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + filter.positions[j]));
    // Variants are gathered by OR and each variant's anchors by AND, so a lane is set when one
    // variant fits at all its anchors.
    __m128i any = _mm_setzero_si128();
    for (std::size_t v = 0; v < filter.compared; ++v) {
        // The aligned load needs filter.wanted on a 16-byte boundary, and on a 32-byte one in the
        // AVX2 kernels; the data itself may lie at any address.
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
        // Two halves of 16 make one 32-bit mask; each movemask leaves its upper 16 bits clear, so
        // the halves cannot mix.
        std::uint32_t found = compareLanesSse2<Anchors>(filter, data + start) |
                              compareLanesSse2<Anchors>(filter, data + start + 16) << 16;
        found &= lanesBelow(start, to);
        if (found != 0) return {start, found};
    }
    return {to, 0};
}

// AVX2 for one or two variants: the same comparisons, 32 positions at a time.
template <std::size_t Anchors>
__attribute__((target("avx2"))) CandidateBlock findAvx2Compare(const AnchorFilter& filter, const unsigned char* data,
                                                               std::size_t from, std::size_t to) {
    // Room for two variants only: this kernel must not be picked when filter.compared is greater.
    __m256i wanted[2][Anchors];
    for (std::size_t v = 0; v < filter.compared; ++v)
        for (std::size_t j = 0; j < Anchors; ++j)
            wanted[v][j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(filter.wanted[v][j]));
    for (std::size_t start = from; start < to; start += candidateLanes) {
        const unsigned char* at = data + start;
        __m256i bytes[Anchors];
        for (std::size_t j = 0; j < Anchors; ++j)
            bytes[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + filter.positions[j]));
        __m256i any = _mm256_setzero_si256();
        for (std::size_t v = 0; v < filter.compared; ++v) {
            __m256i all = _mm256_cmpeq_epi8(bytes[0], wanted[v][0]);
            for (std::size_t j = 1; j < Anchors; ++j) all = _mm256_and_si256(all, _mm256_cmpeq_epi8(bytes[j], wanted[v][j]));
            any = _mm256_or_si256(any, all);
        }
        std::uint32_t found = static_cast<std::uint32_t>(_mm256_movemask_epi8(any)) & lanesBelow(start, to);
        if (found != 0) return {start, found};
    }
    return {to, 0};
}

// AVX2 for three variants or more: each byte's two nibbles look up the set
// of variants (eight buckets) that accept it, and the sets of all anchors are
// intersected; one pass serves every variant.
template <std::size_t Anchors>
__attribute__((target("avx2"))) CandidateBlock findAvx2Nibbles(const AnchorFilter& filter, const unsigned char* data,
                                                               std::size_t from, std::size_t to) {
    __m256i low[Anchors], high[Anchors];
    for (std::size_t j = 0; j < Anchors; ++j) {
        low[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(filter.lowNibbles[j]));
        high[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(filter.highNibbles[j]));
    }
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i zero = _mm256_setzero_si256();
    for (std::size_t start = from; start < to; start += candidateLanes) {
        const unsigned char* at = data + start;
        // All bits set, so that the first anchor's sets pass through the AND unchanged.
        __m256i buckets = _mm256_set1_epi8(-1);
        for (std::size_t j = 0; j < Anchors; ++j) {
            __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + filter.positions[j]));
            __m256i lowHits = _mm256_shuffle_epi8(low[j], _mm256_and_si256(bytes, nibble));
            // There is no 8-bit shift, so the 16-bit one drags in bits of the neighbouring byte,
            // which the mask drops. A byte 0x41 looks up entry 4 here and entry 1 in the low
            // table.
            __m256i highHits = _mm256_shuffle_epi8(high[j], _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble));
            buckets = _mm256_and_si256(buckets, _mm256_and_si256(lowHits, highHits));
        }
        // Marks the lanes where no bucket survived every anchor, so the mask is inverted to get
        // the candidates.
        std::uint32_t empty = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(buckets, zero)));
        std::uint32_t found = ~empty & lanesBelow(start, to);
        if (found != 0) return {start, found};
    }
    return {to, 0};
}

// Expands to a table with one finder per anchor count, the first for one anchor, so count must run
// from 1 to the number of Counts.
template <template <std::size_t> class Kernel, std::size_t... Counts>
constexpr CandidateFinder pickByCount(std::size_t count, std::index_sequence<Counts...>) {
    CandidateFinder finders[] = {Kernel<Counts + 1>::find...};
    return finders[count - 1];
}

// A function template cannot be a template template argument, so each kernel is wrapped in a class
// template with its finder as a member.
template <std::size_t Anchors>
struct Sse2Kernel {
    static constexpr CandidateFinder find = findSse2<Anchors>;
};
template <std::size_t Anchors>
struct Avx2CompareKernel {
    static constexpr CandidateFinder find = findAvx2Compare<Anchors>;
};
template <std::size_t Anchors>
struct Avx2NibbleKernel {
    static constexpr CandidateFinder find = findAvx2Nibbles<Anchors>;
};

#endif

// The direct comparison grows with each variant while the nibble lookup costs the same for any
// number, so AVX2 compares only up to two. A level without a kernel here gets findPortable.
CandidateFinder chooseKernel(SimdLevel level, std::size_t anchors, std::size_t variants) {
#if VPATCHER_X86_SIMD
    using Counts = std::make_index_sequence<maxAnchors>;
    if (level == SimdLevel::Avx2 && variants <= 2) return pickByCount<Avx2CompareKernel>(anchors, Counts{});
    if (level == SimdLevel::Avx2) return pickByCount<Avx2NibbleKernel>(anchors, Counts{});
    if (level == SimdLevel::Sse2) return pickByCount<Sse2Kernel>(anchors, Counts{});
#else
    (void)level;
    (void)anchors;
    (void)variants;
#endif
    return findPortable;
}

}  // namespace

void buildAnchorFilter(AnchorFilter& filter, const std::vector<const unsigned char*>& patterns, VariantSet variants,
                       const std::vector<std::uint32_t>& positions, SimdLevel level) {
    filter.count = std::min(positions.size(), maxAnchors);
    // The tables are filled by OR below, so bits from an earlier use of the filter must go first;
    // wanted is overwritten instead, and the kernels read only its first compared rows.
    std::fill(&filter.accepts[0][0], &filter.accepts[0][0] + maxAnchors * 256, 0);
    std::fill(&filter.lowNibbles[0][0], &filter.lowNibbles[0][0] + maxAnchors * 32, 0);
    std::fill(&filter.highNibbles[0][0], &filter.highNibbles[0][0] + maxAnchors * 32, 0);
    filter.compared = 0;
    for (std::size_t j = 0; j < filter.count; ++j) filter.positions[j] = positions[j];
    for (std::size_t v = 0; v < patterns.size() && v < maxSearchVariants; ++v) {
        if ((variants >> v & 1u) == 0) continue;
        for (std::size_t j = 0; j < filter.count; ++j) {
            unsigned char byte = patterns[v][positions[j]];
            filter.accepts[j][byte] |= VariantSet{1} << v;
            // Rows of wanted are packed by compared, not by v: variants 0 and 5 alone take rows 0
            // and 1, while accepts keeps bits 0 and 5.
            std::fill(filter.wanted[filter.compared][j], filter.wanted[filter.compared][j] + 32, byte);
            // Variants 8 apart share a bucket, and their nibbles then mix: 0x12 and 0x34 in one
            // bucket also let 0x14 through, so a candidate is not yet a match.
            unsigned char bucket = static_cast<unsigned char>(1u << (v % 8));
            // Both 16-byte halves get the same table, since the AVX2 shuffle looks up within each
            // half by itself.
            for (std::size_t half = 0; half < 32; half += 16) {
                filter.lowNibbles[j][half + (byte & 0x0F)] |= bucket;
                filter.highNibbles[j][half + (byte >> 4)] |= bucket;
            }
        }
        ++filter.compared;
    }
    // Comes last, since the choice needs the final number of variants.
    filter.find = chooseKernel(level, filter.count, filter.compared);
}
