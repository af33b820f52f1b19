// Which vector instructions the search may use on this processor.
#pragma once

// x86-64 with the GNU compilers (also MinGW): SSE2 always, AVX2 chosen at
// run time through target attributes.
#if defined(__GNUC__) && defined(__x86_64__)
#define VPATCHER_X86_SIMD 1
#else
#define VPATCHER_X86_SIMD 0
#endif

namespace vpatcher {

enum class SimdLevel {
    Portable,  // plain C++, any processor
    Sse2,      // x86-64 baseline: 16-byte vectors
    Avx2,      // 32-byte vectors, where the processor has them
};

// The fastest level this processor supports.
SimdLevel bestSimdLevel();

bool simdLevelSupported(SimdLevel level);

}  // namespace vpatcher
