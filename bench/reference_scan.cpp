// The straightforward window scan as a program of its own, for comparison:
// bench_reference_scan MASK TARGET TEMPLATE... scans TARGET from offset 0
// and prints the variant found, its offset and the number of marks.
#include "reference/window_scan.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool readWhole(const char* path, Bytes& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_reference_scan MASK TARGET TEMPLATE...\n");
        return 2;
    }
    PatchSet set;
    for (int i = 3; i < argc; ++i) {
        set.templates.emplace_back();
        if (!readWhole(argv[i], set.templates.back())) return 2;
    }
    const std::size_t length = set.templates[0].size();
    set.blockLength = static_cast<std::int16_t>(length);
    set.variantCount = static_cast<std::int16_t>(set.templates.size());
    if (!readWhole(argv[1], set.mask)) return 2;
    set.mask.resize(length, 0);
    set.window.assign(2 * length, 0);

    InputFile target;
    if (!target.open(argv[2])) return 2;
    long long marks = 0;
    std::int64_t offset = 0;
    int variant = referenceScanTarget(set, target, offset, [&marks] { ++marks; });
    std::printf("variant %d offset %lld marks %lld\n", variant, static_cast<long long>(offset), marks);
    return 0;
}
