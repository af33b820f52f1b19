// The floor of a scan: reads a file in 64 KiB blocks through the program's
// own file layer and does nothing else with the bytes.
#include "platform/binary_file.h"

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_read_floor FILE\n");
        return 2;
    }
    InputFile file;
    if (!file.open(argv[1])) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 2;
    }
    constexpr std::size_t blockBytes = 65536;
    std::unique_ptr<unsigned char[]> block(new unsigned char[blockBytes]);
    unsigned long long total = 0;
    unsigned sum = 0;
    for (;;) {
        std::size_t got = file.read(block.get(), blockBytes);
        total += got;
        if (got > 0) sum += block[got - 1];
        if (got < blockBytes) break;
    }
    std::printf("%llu bytes (%u)\n", total, sum);
    return 0;
}
