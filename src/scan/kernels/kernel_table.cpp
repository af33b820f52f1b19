// The vector levels this build holds, best first. A new level is a file of
// its own beside this one (with its compile flags in the scan's CMake list)
// and a row here; tests/scan/level_symbols.py checks every such file.
#include "scan/kernels/kernel_set.h"
#include "scan/kernels/processor.h"

namespace vpatcher {

extern const KernelSet avx2Kernels;
extern const KernelSet sse2Kernels;
extern const KernelSet neonKernels;
extern const KernelSet portableKernels;

namespace {

constexpr const KernelSet* levels[] = {
#if VPATCHER_X86_SIMD
    &avx2Kernels,
    &sse2Kernels,
#endif
#if VPATCHER_NEON_SIMD
    &neonKernels,
#endif
    &portableKernels,
};

}  // namespace

std::span<const KernelSet* const> kernelTable() { return levels; }

std::vector<const KernelSet*> supportedKernelSets() {
    std::vector<const KernelSet*> supported;
    for (const KernelSet* level : levels)
        if (level->supported()) supported.push_back(level);
    return supported;
}

const KernelSet& bestKernelSet() {
    for (const KernelSet* level : levels)
        if (level->supported()) return *level;
    return portableKernels;
}

const KernelSet* kernelSetNamed(std::string_view name) {
    for (const KernelSet* level : levels)
        if (name == level->name) return level;
    return nullptr;
}

}  // namespace vpatcher
