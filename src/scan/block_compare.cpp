/*
 * Compares data with a pattern in blocks of 32 bytes and gives the first block that differs where
 * the care mask is set. Each kernel does the same work: XOR shows the differing bits, AND with
 * care drops the variable positions, and a block with anything left ends the search.
 * blockMismatchFinder returns the kernel for a vector level. All three buffers must be readable up
 * to byte to * 32, as whole blocks are loaded.
 */
#include "scan/block_compare.h"
#include "scan/word_load.h"

#include <cstdint>
#include <cstring>

#if VPATCHER_X86_SIMD
#include <immintrin.h>
#endif
#if VPATCHER_NEON_SIMD
#include <arm_neon.h>
#endif

namespace vpatcher {

namespace {

// Gathers the differences of a block's four words and tests them once. When from equals to,
// nothing is read and to is returned, as in the other kernels.
std::size_t mismatchPortable(const unsigned char* data, const unsigned char* pattern, const unsigned char* care,
                             std::size_t from, std::size_t to) {
    for (std::size_t block = from; block < to; ++block) {
        // Block 2, for example, covers bytes 64 to 95.
        std::size_t at = block * compareBlockBytes;
        std::uint64_t differ = 0;
        for (std::size_t i = at; i < at + compareBlockBytes; i += 8)
            differ |= (loadWord(data + i) ^ loadWord(pattern + i)) & loadWord(care + i);
        if (differ != 0) return block;
    }
    return to;
}

#if VPATCHER_X86_SIMD

std::size_t mismatchSse2(const unsigned char* data, const unsigned char* pattern, const unsigned char* care,
                         std::size_t from, std::size_t to) {
    for (std::size_t block = from; block < to; ++block) {
        std::size_t at = block * compareBlockBytes;
        __m128i differ = _mm_setzero_si128();
        // Two loads of 16 bytes make up a block; they need no alignment.
        for (std::size_t i = at; i < at + compareBlockBytes; i += 16) {
            __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern + i));
            __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(care + i));
            differ = _mm_or_si128(differ, _mm_and_si128(_mm_xor_si128(d, p), c));
        }
        // The comparison turns zero bytes into 0xFF, and movemask takes one bit from each. 0xFFFF
        // thus means no difference; a single one at byte 3 gives 0xFFF7.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) != 0xFFFF) return block;
    }
    return to;
}

// The attribute allows AVX2 instructions in this function alone, so the rest of the file still
// runs on processors without them. It must be called only where AVX2 is present.
__attribute__((target("avx2"))) std::size_t mismatchAvx2(const unsigned char* data, const unsigned char* pattern,
                                                         const unsigned char* care, std::size_t from,
                                                         std::size_t to) {
    for (std::size_t block = from; block < to; ++block) {
        std::size_t at = block * compareBlockBytes;
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + at));
        __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pattern + at));
        __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(care + at));
        // testz ANDs its two arguments itself and gives 1 when no bit is left, so care needs no
        // step of its own.
        if (!_mm256_testz_si256(_mm256_xor_si256(d, p), c)) return block;
    }
    return to;
}

#endif

#if VPATCHER_NEON_SIMD

std::size_t mismatchNeon(const unsigned char* data, const unsigned char* pattern, const unsigned char* care,
                         std::size_t from, std::size_t to) {
    for (std::size_t block = from; block < to; ++block) {
        std::size_t at = block * compareBlockBytes;
        uint8x16_t low = vandq_u8(veorq_u8(vld1q_u8(data + at), vld1q_u8(pattern + at)), vld1q_u8(care + at));
        uint8x16_t high =
            vandq_u8(veorq_u8(vld1q_u8(data + at + 16), vld1q_u8(pattern + at + 16)), vld1q_u8(care + at + 16));
        // The largest byte of both halves together is zero only when no fixed position differs.
        if (vmaxvq_u8(vorrq_u8(low, high)) != 0) return block;
    }
    return to;
}

#endif

}  // namespace

// A level whose kernel is not compiled in gets the portable one, so the result is never null.
BlockMismatchFinder blockMismatchFinder(SimdLevel level) {
#if VPATCHER_X86_SIMD
    if (level == SimdLevel::Avx2) return mismatchAvx2;
    if (level == SimdLevel::Sse2) return mismatchSse2;
#endif
#if VPATCHER_NEON_SIMD
    if (level == SimdLevel::Neon) return mismatchNeon;
#endif
    (void)level;
    return mismatchPortable;
}

}  // namespace vpatcher
