/*
 * Decides which kernels may run from what the build targets and, for AVX2 alone, a run-time
 * question to the processor; the list and the best level both rest on that check.
 */
#include "scan/simd_level.h"

namespace vpatcher {

bool simdLevelSupported(SimdLevel level) {
    switch (level) {
    case SimdLevel::Portable:
        return true;
    case SimdLevel::Sse2:
        return VPATCHER_X86_SIMD != 0;
    case SimdLevel::Avx2:
#if VPATCHER_X86_SIMD
        return __builtin_cpu_supports("avx2") != 0;
#else
        return false;
#endif
    case SimdLevel::Neon:
        return VPATCHER_NEON_SIMD != 0;
    }
    return false;
}

std::vector<SimdLevel> supportedSimdLevels() {
    std::vector<SimdLevel> levels;
    for (SimdLevel level : allSimdLevels)
        if (simdLevelSupported(level)) levels.push_back(level);
    return levels;
}

SimdLevel bestSimdLevel() {
    // Widest first: an AVX2 processor passes the Sse2 check too, so asking for Sse2 earlier would
    // hide Avx2.
    if (simdLevelSupported(SimdLevel::Avx2)) return SimdLevel::Avx2;
    if (simdLevelSupported(SimdLevel::Sse2)) return SimdLevel::Sse2;
    if (simdLevelSupported(SimdLevel::Neon)) return SimdLevel::Neon;
    return SimdLevel::Portable;
}

}  // namespace vpatcher
