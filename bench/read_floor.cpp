// The floor of a scan: reads a file in 64 KiB blocks through the program's
// own file layer and does nothing else with the bytes. A folder stands for
// every regular file in it.
#include "platform/binary_file.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace vpatcher;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_read_floor FILE|FOLDER\n");
        return 2;
    }
    std::vector<std::string> paths;
    std::error_code error;
    if (std::filesystem::is_directory(argv[1], error)) {
        for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
            if (entry.is_regular_file()) paths.push_back(entry.path().string());
    } else {
        paths.push_back(argv[1]);
    }
    constexpr std::size_t blockBytes = 65536;
    std::unique_ptr<unsigned char[]> block(new unsigned char[blockBytes]);
    unsigned long long total = 0;
    unsigned sum = 0;
    for (const std::string& path : paths) {
        InputFile file;
        if (!file.open(path)) {
            std::fprintf(stderr, "cannot open %s\n", path.c_str());
            return 2;
        }
        for (;;) {
            std::size_t got = file.read(block.get(), blockBytes);
            total += got;
            if (got > 0) sum += block[got - 1];
            if (got < blockBytes) break;
        }
    }
    std::printf("%llu bytes (%u)\n", total, sum);
    return 0;
}
