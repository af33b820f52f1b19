// Which vector instructions the search may use on this processor.
#pragma once

// x86-64 with the GNU compilers (also MinGW): SSE2 always, AVX2 chosen at
// run time through target attributes.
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

#include <vector>

namespace vpatcher {

enum class SimdLevel {
    Portable,  // plain C++, any processor
    Sse2,      // x86-64 baseline: 16-byte vectors
    Avx2,      // 32-byte vectors, where the processor has them
    Neon,      // 64-bit ARM: 16-byte vectors
};

// Every level, for those who try each one the processor supports.
constexpr SimdLevel allSimdLevels[] = {SimdLevel::Portable, SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Neon};

// The levels of allSimdLevels that this processor supports, in that order.
std::vector<SimdLevel> supportedSimdLevels();

// The fastest level this processor supports.
SimdLevel bestSimdLevel();

bool simdLevelSupported(SimdLevel level);

}  // namespace vpatcher
