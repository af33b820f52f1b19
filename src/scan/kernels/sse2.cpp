// x86-64's baseline: 16-byte vectors, on every such processor.
#include "scan/kernels/processor.h"

#if VPATCHER_X86_SIMD

#include "scan/kernels/kernel_set.h"
#include "scan/kernels/level_parts.h"

#include <immintrin.h>


namespace vpatcher {

namespace {

// Each variant's anchor bytes compared, 16 start positions at a time.
template <std::size_t Anchors>
std::uint32_t compareLanesSse2(const AnchorFilter& filter, const unsigned char* at) {
    // The data is loaded once for all variants. The loads are unaligned, as an anchor may lie
    // anywhere, and each reads 16 bytes even when fewer start positions remain.
    __m128i bytes[Anchors];
    for (std::size_t j = 0; j < Anchors; ++j)
        bytes[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + filter.positions[j]));
    __m128i any = _mm_setzero_si128();
    for (std::size_t v = 0; v < filter.compared; ++v) {
        // The aligned load needs the filter's wanted bytes to lie on a 16-byte boundary; it may
        // fault otherwise.
        __m128i all = _mm_cmpeq_epi8(bytes[0], _mm_load_si128(reinterpret_cast<const __m128i*>(filter.wanted[v][0])));
        for (std::size_t j = 1; j < Anchors; ++j)
            all = _mm_and_si128(
                all, _mm_cmpeq_epi8(bytes[j], _mm_load_si128(reinterpret_cast<const __m128i*>(filter.wanted[v][j]))));
        any = _mm_or_si128(any, all);
    }
    // Bit i stands for start position at + i, and the upper 16 bits are zero, so the caller can
    // join two results.
    return static_cast<std::uint32_t>(_mm_movemask_epi8(any));
}

template <std::size_t Anchors>
CandidateBlock findSse2(const AnchorFilter& filter, const unsigned char* data, std::size_t from, std::size_t to) {
    for (std::size_t start = from; start < to; start += candidateLanes) {
        // The second vector fills bits 16 to 31: a hit at its byte 4 becomes lane 20.
        std::uint32_t found = compareLanesSse2<Anchors>(filter, data + start) |
                              compareLanesSse2<Anchors>(filter, data + start + 16) << 16;
        // Both vectors are compared whole even in the last block, so hits at or beyond `to` must
        // be cut off here.
        found &= lanesBelow(start, to);
        if (found != 0) return {start, found};
    }
    return {to, 0};
}

struct Sse2 {
    // One kernel for any number of variants.
    template <std::size_t, std::size_t Anchors>
    static constexpr CandidateFinder compare = findSse2<Anchors>;
    template <std::size_t Anchors>
    static constexpr CandidateFinder many = findSse2<Anchors>;

    static bool differs(const unsigned char* data, const unsigned char* pattern, const unsigned char* care) {
        __m128i differ = _mm_setzero_si128();
        for (std::size_t i = 0; i < compareBlockBytes; i += 16) {
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern + i));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(care + i));
            differ = _mm_or_si128(differ, _mm_and_si128(_mm_xor_si128(d, p), c));
        }
        // Bytes without a difference compare equal to zero and give a set bit each, so 0xFFFF
        // means that all 16 byte columns agree in every part of the block.
        return _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) != 0xFFFF;
    }
};

}  // namespace

// Without extern, a const object at namespace scope would be visible in this file alone.
extern const KernelSet sse2Kernels{"sse2", onEveryProcessor, finderFor<Sse2>, firstMismatch<Sse2>};

}  // namespace vpatcher

#endif
