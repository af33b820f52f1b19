// The straightforward window scan as a program of its own, for comparison:
//
//   bench_reference_scan [--unbuffered] MASK TARGET TEMPLATE...
//
// scans TARGET from offset 0 and prints the variant found, its offset and
// the number of marks. The scan reads L bytes per call; by default through a
// stream with a 64 KiB buffer, as a build on the C library's buffered files
// would, with --unbuffered through the program's own file layer, which makes
// one system call per call.
#include "reference/window_scan.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

bool readWhole(const char* path, Bytes& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

struct BufferedInput {
    std::FILE* file = nullptr;
    std::vector<char> buffer = std::vector<char>(65536);

    bool open(const char* path) {
        file = std::fopen(path, "rb");
        return file != nullptr && std::setvbuf(file, buffer.data(), _IOFBF, buffer.size()) == 0;
    }
    ~BufferedInput() {
        if (file != nullptr) std::fclose(file);
    }
    bool seek(std::int64_t offset) { return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0; }
    std::size_t read(unsigned char* bytes, std::size_t count) { return std::fread(bytes, 1, count, file); }
};

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const bool unbuffered = argc > 1 && std::string(argv[1]) == "--unbuffered";
    if (unbuffered) ++first;
    if (argc - first < 3) {
        std::fprintf(stderr, "usage: bench_reference_scan [--unbuffered] MASK TARGET TEMPLATE...\n");
        return 2;
    }
    PatchSet set;
    for (int i = first + 2; i < argc; ++i) {
        set.templates.emplace_back();
        if (!readWhole(argv[i], set.templates.back())) return 2;
    }
    const std::size_t length = set.templates[0].size();
    set.blockLength = static_cast<std::int16_t>(length);
    set.variantCount = static_cast<std::int16_t>(set.templates.size());
    if (!readWhole(argv[first], set.mask)) return 2;
    set.mask.resize(length, 0);
    set.window.assign(2 * length, 0);

    long long marks = 0;
    auto mark = [&marks] { ++marks; };
    std::int64_t offset = 0;
    int variant = -1;
    if (unbuffered) {
        InputFile target;
        if (!target.open(argv[first + 1])) return 2;
        variant = referenceScanTarget(set, target, offset, mark);
    } else {
        BufferedInput target;
        if (!target.open(argv[first + 1])) return 2;
        variant = referenceScanWindows(set, target, offset, mark);
    }
    std::printf("variant %d offset %lld marks %lld\n", variant, static_cast<long long>(offset), marks);
    return 0;
}
