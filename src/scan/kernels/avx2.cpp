// 32-byte vectors on x86-64 processors that have them. This file alone is
// compiled with AVX2 allowed; it runs only where the processor says it has it.
#include "scan/kernels/processor.h"

#if VPATCHER_X86_SIMD

#include "scan/kernels/kernel_set.h"
#include "scan/kernels/level_parts.h"

#include <immintrin.h>


namespace vpatcher {

namespace {

// 32 bytes the filter holds, aligned.
constexpr auto loadHeld = [](const unsigned char* bytes) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
};

// One or two variants: each variant's anchor bytes compared, 32 positions at
// a time, two blocks per round where the range allows.
template <std::size_t Variants, std::size_t Anchors>
__attribute__((always_inline)) inline __m256i compareLanesAvx2(const __m256i (&wanted)[Variants][Anchors],
                                                               const std::uint32_t* positions,
                                                               const unsigned char* at) {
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
CandidateBlock findAvx2Compare(const AnchorFilter& filter, const unsigned char* data, std::size_t from,
                               std::size_t to) {
    __m256i wanted[Variants][Anchors];
    takeWanted(filter, wanted, loadHeld);
    std::uint32_t positions[Anchors];
    takePositions(filter, positions);
    std::size_t start = from;
    for (; start + 2 * candidateLanes <= to; start += 2 * candidateLanes) {
        const __m256i first = compareLanesAvx2<Variants, Anchors>(wanted, positions, data + start);
        const __m256i second = compareLanesAvx2<Variants, Anchors>(wanted, positions, data + start + candidateLanes);
        const __m256i either = _mm256_or_si256(first, second);
        if (_mm256_testz_si256(either, either)) continue;
        const std::uint32_t lanes = static_cast<std::uint32_t>(_mm256_movemask_epi8(first));
        if (lanes != 0) return {start, lanes};
        return {start + candidateLanes, static_cast<std::uint32_t>(_mm256_movemask_epi8(second))};
    }
    for (; start < to; start += candidateLanes) {
        const __m256i any = compareLanesAvx2<Variants, Anchors>(wanted, positions, data + start);
        const std::uint32_t lanes = static_cast<std::uint32_t>(_mm256_movemask_epi8(any)) & lanesBelow(start, to);
        if (lanes != 0) return {start, lanes};
    }
    return {to, 0};
}

// Three variants or more: each byte's two nibbles look up the set of
// variants (eight buckets) that accept it, and the sets of all anchors are
// intersected; one pass serves every variant. Returns the buckets per lane.
template <std::size_t Anchors>
__attribute__((always_inline)) inline __m256i nibbleBucketsAvx2(const __m256i (&low)[Anchors],
                                                                const __m256i (&high)[Anchors],
                                                                const std::uint32_t* positions,
                                                                const unsigned char* at) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    __m256i buckets = _mm256_set1_epi8(-1);
    for (std::size_t j = 0; j < Anchors; ++j) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + positions[j]));
        const __m256i lowHits = _mm256_shuffle_epi8(low[j], _mm256_and_si256(bytes, nibble));
        const __m256i highHits = _mm256_shuffle_epi8(high[j], _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble));
        buckets = _mm256_and_si256(buckets, _mm256_and_si256(lowHits, highHits));
    }
    return buckets;
}

__attribute__((always_inline)) inline std::uint32_t nonEmptyLanes(__m256i buckets) {
    return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(buckets, _mm256_setzero_si256())));
}

template <std::size_t Anchors>
CandidateBlock findAvx2Nibbles(const AnchorFilter& filter, const unsigned char* data, std::size_t from,
                               std::size_t to) {
    __m256i low[Anchors], high[Anchors];
    takeNibbles(filter, low, high, loadHeld);
    std::uint32_t positions[Anchors];
    takePositions(filter, positions);
    std::size_t start = from;
    // Two blocks a round pay where the tables leave registers for both.
    for (; Anchors <= 3 && start + 2 * candidateLanes <= to; start += 2 * candidateLanes) {
        const __m256i first = nibbleBucketsAvx2<Anchors>(low, high, positions, data + start);
        const __m256i second = nibbleBucketsAvx2<Anchors>(low, high, positions, data + start + candidateLanes);
        const __m256i either = _mm256_or_si256(first, second);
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

struct Avx2 {
    template <std::size_t Variants, std::size_t Anchors>
    static constexpr CandidateFinder compare = findAvx2Compare<Variants, Anchors>;
    template <std::size_t Anchors>
    static constexpr CandidateFinder many = findAvx2Nibbles<Anchors>;

    static bool differs(const unsigned char* data, const unsigned char* pattern, const unsigned char* care) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pattern));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(care));
        return !_mm256_testz_si256(_mm256_xor_si256(d, p), c);
    }
};

// Asked before anything of this level runs: compiled without its instructions.
__attribute__((target("no-avx"))) bool processorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

}  // namespace

extern const KernelSet avx2Kernels{"avx2", processorHasAvx2, finderFor<Avx2>, firstMismatch<Avx2>};

}  // namespace vpatcher

#endif
