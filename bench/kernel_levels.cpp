// The in-memory search at each vector level this processor has, over the
// same buffer: pseudo-random bytes skewed towards the common bytes of
// executables, templates of 64 bytes with a few variable positions, and one
// match planted at the end. Prints the search speed per level and variant
// count; with --level NAME only at that level. Under an emulator the figures tell the kernels' relative cost
// there only, not the speed of real hardware.
#include "scan/multi_matcher.h"
#include "scan/kernels/kernel_set.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

using namespace vpatcher;

namespace {

// The levels asked for: all those this processor has, or the one named.
bool chooseLevels(const char* name, std::vector<const KernelSet*>& levels) {
    levels = supportedKernelSets();
    if (name == nullptr) return true;
    const KernelSet* named = kernelSetNamed(name);
    if (named == nullptr || !named->supported()) {
        std::fprintf(stderr, "bench_kernel_levels: no level %s on this processor\n", name);
        return false;
    }
    levels = {named};
    return true;
}

}  // namespace

// bench_kernel_levels [--level NAME] [MEGABYTES]
int main(int argc, char** argv) {
    const bool pinned = argc > 2 && std::strcmp(argv[1], "--level") == 0;
    std::vector<const KernelSet*> levels;
    if (!chooseLevels(pinned ? argv[2] : nullptr, levels)) return 2;
    const int sizeAt = pinned ? 3 : 1;
    const std::size_t megabytes = argc > sizeAt ? static_cast<std::size_t>(std::atol(argv[sizeAt])) : 64;
    const std::size_t length = 64;
    std::mt19937 random(7);
    // Zeros and a few other common bytes most of the time, as in binaries.
    auto byte = [&random] {
        unsigned r = random() % 100;
        if (r < 40) return static_cast<unsigned char>(0);
        if (r < 50) return static_cast<unsigned char>(0xFF);
        return static_cast<unsigned char>(random());
    };
    std::vector<unsigned char> data(megabytes << 20);
    for (unsigned char& b : data) b = byte();
    std::vector<unsigned char> mask(length, 0);
    for (std::size_t k = 5; k < length; k += 13) mask[k] = 1;

    std::printf("%-9s %8s %10s\n", "level", "variants", "MB/s");
    for (std::size_t variants : {1u, 2u, 5u}) {
        std::vector<std::vector<unsigned char>> templates(variants, std::vector<unsigned char>(length));
        for (auto& t : templates)
            for (unsigned char& b : t) b = byte();
        std::vector<unsigned char> buffer = data;
        const std::size_t planted = buffer.size() - length;
        std::copy(templates.back().begin(), templates.back().end(), buffer.begin() + static_cast<long>(planted));
        buffer.resize(buffer.size() + matcherOverread);
        std::vector<const unsigned char*> pointers;
        for (const auto& t : templates) pointers.push_back(t.data());
        for (const KernelSet* level : levels) {
            MultiMatcher matcher;
            prepareMatcher(matcher, pointers, mask.data(), length, *level);
            const auto begin = std::chrono::steady_clock::now();
            MatchHit hit = findFirstMatch(matcher, buffer.data(), 0, planted + 1, ~VariantSet{0});
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            if (hit.position != planted) {
                std::fprintf(stderr, "%s: found at %zu, planted at %zu\n", level->name, hit.position, planted);
                return 1;
            }
            std::printf("%-9s %8zu %10.0f\n", level->name, variants, static_cast<double>(planted) / seconds / 1e6);
        }
    }
    return 0;
}
