// The in-memory search at each vector level this processor has, over the
// same buffer: pseudo-random bytes skewed towards the common bytes of
// executables, templates of 64 bytes with a few variable positions, and one
// match planted at the end. Prints the search speed per level and variant
// count. Under an emulator the figures tell the kernels' relative cost
// there only, not the speed of real hardware.
#include "scan/multi_matcher.h"
#include "scan/simd_level.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using namespace vpatcher;

namespace {

const char* levelName(SimdLevel level) {
    switch (level) {
    case SimdLevel::Portable:
        return "portable";
    case SimdLevel::Sse2:
        return "sse2";
    case SimdLevel::Avx2:
        return "avx2";
    case SimdLevel::Neon:
        return "neon";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) : 64;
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
        for (SimdLevel level : supportedSimdLevels()) {
            MultiMatcher matcher;
            prepareMatcher(matcher, pointers, mask.data(), length, level);
            const auto begin = std::chrono::steady_clock::now();
            MatchHit hit = findFirstMatch(matcher, buffer.data(), 0, planted + 1, ~VariantSet{0});
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            if (hit.position != planted) {
                std::fprintf(stderr, "%s: found at %zu, planted at %zu\n", levelName(level), hit.position, planted);
                return 1;
            }
            std::printf("%-9s %8zu %10.0f\n", levelName(level), variants, static_cast<double>(planted) / seconds / 1e6);
        }
    }
    return 0;
}
