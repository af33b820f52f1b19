// The floor of one instance search, in system calls: what each of the calls
// that every search must make costs on this machine, through the program's
// own file layer, and their sum. A search looks at the status of every
// patch file (their kept copies stand only while the status holds), opens
// the target and asks for its identity, reads where the scan begins,
// re-reads the found block to confirm it, and closes the target.
//
//   bench_reload_floor TARGET PATCH_FILE...
//
// Prints one line per call and the sum, in microseconds; the search's own
// output (two writes) and the answer's read come on top.
#include "platform/binary_file.h"
#include "platform/file_status.h"

#include "best_time.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace vpatcher;

namespace {

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_reload_floor TARGET PATCH_FILE...\n");
        return 2;
    }
    const std::string target = argv[1];
    const std::vector<std::string> patchFiles(argv + 2, argv + argc);
    constexpr int rounds = 20000;
    unsigned sink = 0;

    const double status = bestMicroseconds(rounds / 10, [&](int) {
        for (const std::string& path : patchFiles) sink += fileStatus(path).known ? 1 : 0;
    });
    InputFile probe;
    if (!probe.open(target)) {
        std::fprintf(stderr, "cannot open %s\n", target.c_str());
        return 2;
    }
    const std::int64_t size = probe.sizeAtOpen();
    probe.close();
    const double open = bestMicroseconds(rounds, [&](int) {
        InputFile file;
        sink += file.open(target) ? 1 : 0;
        sink += static_cast<unsigned>(file.identity().file);
    });
    InputFile file;
    file.open(target);
    unsigned char buffer[4096];
    const std::int64_t spots = size > 8192 ? size / 4096 - 1 : 1;
    const double scanRead = bestMicroseconds(rounds, [&](int i) {
        sink += static_cast<unsigned>(file.readAt((i % spots) * 4096, buffer, sizeof buffer));
    });
    const double confirm = bestMicroseconds(rounds, [&](int i) {
        sink += static_cast<unsigned>(file.readAt((i % spots) * 4096 + 100, buffer, 16));
    });

    const double sum = status + open + scanRead + confirm;
    std::printf("status of %zu patch files\t%.2f\n", patchFiles.size(), status);
    std::printf("open, identity, close of the target\t%.2f\n", open);
    std::printf("read of 4 KiB\t%.2f\n", scanRead);
    std::printf("re-read of the block\t%.2f\n", confirm);
    std::printf("sum\t%.2f\n", sum);
    return sink == 0xdeadbeef ? 1 : 0;  // keeps the calls from being left out
}
