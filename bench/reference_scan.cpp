// The straightforward window scan as a program of its own, for comparison:
//
//   bench_reference_scan [--unbuffered] MASK TARGET TEMPLATE...
//
// scans TARGET from offset 0 and prints the variant found, its offset and
// the number of marks. The scan reads L bytes per call; by default through a
// stream with a 64 KiB buffer, as a build on the C library's buffered files
// would, with --unbuffered through the program's own file layer, which makes
// one system call per call.
#include "patch/file_source.h"
#include "platform/binary_file.h"
#include "reference/window_scan.h"
#include "scan/byte_source.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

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

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const bool unbuffered = argc > 1 && std::string(argv[1]) == "--unbuffered";
    if (unbuffered) ++first;
    if (argc - first < 3) {
        std::fprintf(stderr, "usage: bench_reference_scan [--unbuffered] MASK TARGET TEMPLATE...\n");
        return 2;
    }
    std::vector<Bytes> templates;
    for (int i = first + 2; i < argc; ++i) {
        templates.emplace_back();
        if (!readWhole(argv[i], templates.back())) return 2;
    }
    const std::size_t length = templates[0].size();
    Bytes mask;
    if (!readWhole(argv[first], mask)) return 2;
    mask.resize(length, 0);
    const BlockPatterns patterns{std::span(templates), mask, length};

    long long marks = 0;
    auto mark = [&marks] { ++marks; };
    ScanResult result;
    if (unbuffered) {
        InputFile target;
        if (!target.open(argv[first + 1])) return 2;
        FileSource source(target);
        result = referenceScanWindows(patterns, source, 0, mark);
    } else {
        BufferedSource target;
        if (!target.open(argv[first + 1])) return 2;
        result = referenceScanWindows(patterns, target, 0, mark);
    }
    std::printf("variant %d offset %lld marks %lld\n", result.variant, static_cast<long long>(result.offset), marks);
    return result.status == ScanStatus::ReadError ? 2 : 0;
}
