// Which levels' instructions this compiler can emit for its target; the
// kernel files hold their level only where it can.
#pragma once

// x86-64 with the GNU compilers (also MinGW): SSE2 always, AVX2 where the
// processor has it, asked at run time.
#if defined(__GNUC__) && defined(__x86_64__)
#define VPATCHER_X86_SIMD 1
#else
#define VPATCHER_X86_SIMD 0
#endif

// 64-bit ARM, little-endian: NEON (Advanced SIMD) is part of every such
// processor. The kernels turn lanes into bits in memory order, which holds
// only when the lanes are in memory order, so big-endian ARM gets the
// portable kernels.
#if defined(__GNUC__) && defined(__aarch64__) && defined(__ARM_NEON) && \
    defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define VPATCHER_NEON_SIMD 1
#else
#define VPATCHER_NEON_SIMD 0
#endif
