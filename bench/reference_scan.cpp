// The straightforward window scan as a program of its own, for comparison:
//
//   bench_reference_scan [--unbuffered] [--multi] MASK TARGET TEMPLATE...
//
// scans TARGET from offset 0 and prints the variant found, its offset and
// the number of marks. The scan reads L bytes per call; by default through a
// stream with a 64 KiB buffer, as a build on the C library's buffered files
// would, with --unbuffered through the program's own file layer, which makes
// one system call per call.
//
// With --multi it goes on behind every confirmed block, as a run with
// multiple instances does, and like that run reloads the templates and the
// mask from their files and reopens the target for every instance search; it
// prints one line per instance, "PATH variant V offset O". A TARGET that is a
// folder stands for every regular file in it, in name order.
#include "reference/window_scan.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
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

struct Options {
    bool unbuffered = false;
    bool multi = false;
    const char* maskPath = nullptr;
    std::vector<const char*> templatePaths;
};

// Templates and mask from their files, as every instance search has them.
bool loadPatch(const Options& options, PatchSet& set) {
    set.templates.resize(options.templatePaths.size());
    for (std::size_t v = 0; v < options.templatePaths.size(); ++v)
        if (!readWhole(options.templatePaths[v], set.templates[v])) return false;
    const std::size_t length = set.templates[0].size();
    for (const Bytes& pattern : set.templates)
        if (pattern.size() != length) return false;
    set.blockLength = static_cast<std::int16_t>(length);
    set.variantCount = static_cast<std::int16_t>(set.templates.size());
    if (!readWhole(options.maskPath, set.mask)) return false;
    set.mask.resize(length, 0);
    set.window.resize(2 * length, 0);
    return true;
}

// One instance search from offset: the variant found and confirmed, or -1.
template <class Stream>
int searchOnce(PatchSet& set, const std::string& path, std::int64_t& offset, long long& marks) {
    Stream target;
    if (!target.open(path.c_str())) return -2;
    auto mark = [&marks] { ++marks; };
    const int variant = referenceScanWindows(set, target, offset, mark);
    if (variant < 0) return -1;
    // Confirmed on the target's own bytes, as the run confirms a hit.
    const std::size_t length = static_cast<std::size_t>(set.blockLength);
    Bytes block(length);
    if (!target.seek(offset) || target.read(block.data(), length) != length) return -1;
    if (referenceFindMasked(set, block.data(), set.templates[static_cast<std::size_t>(variant)].data(),
                            static_cast<std::int32_t>(length)) != 0)
        return -1;
    return variant;
}

template <class Stream>
int scanTargets(const Options& options, const std::vector<std::string>& targets) {
    PatchSet set;
    for (const std::string& path : targets) {
        std::int64_t start = 0;
        for (;;) {
            if (!loadPatch(options, set)) return 2;
            std::int64_t offset = start;
            long long marks = 0;
            const int variant = searchOnce<Stream>(set, path, offset, marks);
            if (variant == -2) return 2;
            if (!options.multi && targets.size() == 1) {
                std::printf("variant %d offset %lld marks %lld\n", variant,
                            static_cast<long long>(variant < 0 ? -1 : offset), marks);
                return 0;
            }
            if (variant < 0) break;
            std::printf("%s variant %d offset %lld\n", path.c_str(), variant, static_cast<long long>(offset));
            if (!options.multi) break;
            start = offset + set.blockLength;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string option = argv[first];
        if (option == "--unbuffered") {
            options.unbuffered = true;
        } else if (option == "--multi") {
            options.multi = true;
        } else {
            break;
        }
    }
    if (argc - first < 3) {
        std::fprintf(stderr, "usage: bench_reference_scan [--unbuffered] [--multi] MASK TARGET TEMPLATE...\n");
        return 2;
    }
    options.maskPath = argv[first];
    for (int i = first + 2; i < argc; ++i) options.templatePaths.push_back(argv[i]);
    std::vector<std::string> targets;
    std::error_code error;
    if (std::filesystem::is_directory(argv[first + 1], error)) {
        for (const auto& entry : std::filesystem::directory_iterator(argv[first + 1]))
            if (entry.is_regular_file()) targets.push_back(entry.path().string());
        std::sort(targets.begin(), targets.end());
    } else {
        targets.push_back(argv[first + 1]);
    }
    return options.unbuffered ? scanTargets<InputFile>(options, targets) : scanTargets<BufferedInput>(options, targets);
}
