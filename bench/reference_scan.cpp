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
#include "patch/file_source.h"
#include "platform/binary_file.h"
#include "reference/window_scan.h"
#include "scan/byte_source.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

using namespace vpatcher;

namespace {

using Bytes = std::vector<unsigned char>;

bool readWhole(const char* path, Bytes& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// A C stream with a 64 KiB buffer; positions only when a read does not go on
// where the last one ended.
class BufferedSource final : public ByteSource {
public:
    ~BufferedSource() override {
        if (file_ != nullptr) std::fclose(file_);
    }
    bool open(const char* path) {
        file_ = std::fopen(path, "rb");
        return file_ != nullptr && std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size()) == 0;
    }
    SourceRead readAt(std::int64_t offset, unsigned char* bytes, std::size_t count) override {
        if (offset != position_) {
            if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return {0, true};
            position_ = offset;
        }
        std::size_t got = std::fread(bytes, 1, count, file_);
        position_ += static_cast<std::int64_t>(got);
        return {got, std::ferror(file_) != 0};
    }

private:
    std::FILE* file_ = nullptr;
    std::vector<char> buffer_ = std::vector<char>(65536);
    std::int64_t position_ = -1;
};

struct Options {
    bool unbuffered = false;
    bool multi = false;
    const char* maskPath = nullptr;
    std::vector<const char*> templatePaths;
};

// Templates and mask from their files, as every instance search has them.
bool loadPatch(const Options& options, std::vector<Bytes>& templates, Bytes& mask) {
    templates.resize(options.templatePaths.size());
    for (std::size_t v = 0; v < options.templatePaths.size(); ++v)
        if (!readWhole(options.templatePaths[v], templates[v])) return false;
    const std::size_t length = templates[0].size();
    for (const Bytes& pattern : templates)
        if (pattern.size() != length) return false;
    if (!readWhole(options.maskPath, mask)) return false;
    mask.resize(length, 0);
    return true;
}

// One instance search from start, the target opened anew: the scan and the
// confirmation of its hit on the target's own bytes, as the run has them.
ScanResult searchOnce(const Options& options, const BlockPatterns& patterns, const std::string& path,
                      std::int64_t start, long long& marks, bool& opened) {
    auto mark = [&marks] { ++marks; };
    if (options.unbuffered) {
        InputFile target;
        opened = target.open(path);
        if (!opened) return {};
        FileSource source(target);
        return referenceFindBlock(patterns, source, start, mark);
    }
    BufferedSource target;
    opened = target.open(path.c_str());
    if (!opened) return {};
    return referenceFindBlock(patterns, target, start, mark);
}

int scanTargets(const Options& options, const std::vector<std::string>& targets) {
    std::vector<Bytes> templates;
    Bytes mask;
    for (const std::string& path : targets) {
        std::int64_t start = 0;
        for (;;) {
            if (!loadPatch(options, templates, mask)) return 2;
            const BlockPatterns patterns{std::span(templates), mask, templates[0].size()};
            long long marks = 0;
            bool opened = false;
            const ScanResult result = searchOnce(options, patterns, path, start, marks, opened);
            if (!opened || result.status == ScanStatus::ReadError) return 2;
            const bool found = result.status == ScanStatus::Found;
            if (!options.multi && targets.size() == 1) {
                std::printf("variant %d offset %lld marks %lld\n", found ? result.variant : -1,
                            static_cast<long long>(found ? result.offset : -1), marks);
                return 0;
            }
            if (!found) break;
            std::printf("%s variant %d offset %lld\n", path.c_str(), result.variant,
                        static_cast<long long>(result.offset));
            if (!options.multi) break;
            start = result.offset + static_cast<std::int64_t>(patterns.length);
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
    return scanTargets(options, targets);
}
