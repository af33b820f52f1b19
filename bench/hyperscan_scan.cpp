// Hyperscan as a peer of the scan:
//
//   bench_hyperscan [--count] MASK TARGET TEMPLATE...
//
// compiles the templates as one regex set (a variable position as ".", every
// fixed byte as \xNN, HS_FLAG_DOTALL) and scans TARGET in block mode over a
// mapping of the whole file. Without --count it stops at the first match and
// prints its variant and offset; with --count it counts the matches that do
// not overlap, from the left, each behind the previous one (where blocks of
// different variants overlap, a run with multiple instances may pick
// another of them and end with a slightly different count). A TARGET that is a folder stands for every regular file in
// it, in name order. Exit code 3 when the library refuses the patterns (too
// long for it), 2 when a file cannot be read.
//
// A benchmark program for Linux only: it maps the files itself.
#include <hs/hs.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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

std::string regexOf(const Bytes& pattern, const Bytes& mask) {
    std::string regex;
    char hex[8];
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (mask[i] != 0) {
            regex += '.';
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02x", pattern[i]);
            regex += hex;
        }
    }
    return regex;
}

struct Mapping {
    void* data = MAP_FAILED;
    std::size_t size = 0;
    int fd = -1;

    bool open(const std::string& path) {
        fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0) return false;
        struct stat status;
        if (fstat(fd, &status) != 0) return false;
        size = static_cast<std::size_t>(status.st_size);
        if (size == 0) return true;
        data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) return false;
        madvise(data, size, MADV_SEQUENTIAL);
        return true;
    }
    ~Mapping() {
        if (data != MAP_FAILED) munmap(data, size);
        if (fd >= 0) ::close(fd);
    }
};

struct Search {
    unsigned long long length = 0;
    bool count = false;
    // First match: variant and end; counting: instances and the end of the
    // last one counted.
    int variant = -1;
    unsigned long long end = 0;
    unsigned long long instances = 0;
};

int onMatch(unsigned int id, unsigned long long, unsigned long long to, unsigned int, void* context) {
    Search& search = *static_cast<Search*>(context);
    if (!search.count) {
        search.variant = static_cast<int>(id);
        search.end = to;
        return 1;  // stop at the first
    }
    // Matches come in order of their end; all are of one length, so the
    // first that starts behind the last counted block is the next instance.
    if (to - search.length >= search.end) {
        ++search.instances;
        search.end = to;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const bool count = argc > 1 && std::string(argv[1]) == "--count";
    if (count) ++first;
    if (argc - first < 3) {
        std::fprintf(stderr, "usage: bench_hyperscan [--count] MASK TARGET TEMPLATE...\n");
        return 2;
    }
    Bytes mask;
    if (!readWhole(argv[first], mask)) return 2;
    std::vector<std::string> regexes;
    std::size_t length = 0;
    for (int i = first + 2; i < argc; ++i) {
        Bytes pattern;
        if (!readWhole(argv[i], pattern)) return 2;
        length = pattern.size();
        mask.resize(length, 0);
        regexes.push_back(regexOf(pattern, mask));
    }
    std::vector<const char*> expressions;
    std::vector<unsigned> flags(regexes.size(), HS_FLAG_DOTALL);
    std::vector<unsigned> ids;
    for (std::size_t v = 0; v < regexes.size(); ++v) {
        expressions.push_back(regexes[v].c_str());
        ids.push_back(static_cast<unsigned>(v));
    }
    hs_database_t* database = nullptr;
    hs_compile_error_t* error = nullptr;
    if (hs_compile_multi(expressions.data(), flags.data(), ids.data(), static_cast<unsigned>(expressions.size()),
                         HS_MODE_BLOCK, nullptr, &database, &error) != HS_SUCCESS) {
        std::fprintf(stderr, "bench_hyperscan: %s\n", error != nullptr ? error->message : "cannot compile");
        hs_free_compile_error(error);
        return 3;
    }
    hs_scratch_t* scratch = nullptr;
    if (hs_alloc_scratch(database, &scratch) != HS_SUCCESS) return 3;

    std::vector<std::string> targets;
    if (std::filesystem::is_directory(argv[first + 1])) {
        for (const auto& entry : std::filesystem::directory_iterator(argv[first + 1]))
            if (entry.is_regular_file()) targets.push_back(entry.path().string());
        std::sort(targets.begin(), targets.end());
    } else {
        targets.push_back(argv[first + 1]);
    }
    int status = 0;
    unsigned long long total = 0;
    for (const std::string& path : targets) {
        Mapping file;
        if (!file.open(path)) {
            std::fprintf(stderr, "bench_hyperscan: cannot read %s\n", path.c_str());
            status = 2;
            break;
        }
        Search search;
        search.length = length;
        search.count = count;
        if (file.size > 0xffffffffu) {
            std::fprintf(stderr, "bench_hyperscan: %s is too large for one block\n", path.c_str());
            status = 2;
            break;
        }
        if (file.size > 0) {
            hs_error_t result = hs_scan(database, static_cast<const char*>(file.data),
                                        static_cast<unsigned>(file.size), 0, scratch, onMatch, &search);
            if (result != HS_SUCCESS && result != HS_SCAN_TERMINATED) {
                std::fprintf(stderr, "bench_hyperscan: scan failed on %s\n", path.c_str());
                status = 2;
                break;
            }
        }
        if (count) {
            total += search.instances;
        } else if (search.variant >= 0) {
            std::printf("%s: variant %d offset %llu\n", path.c_str(), search.variant, search.end - length);
        }
    }
    if (count) std::printf("instances %llu\n", total);
    hs_free_scratch(scratch);
    hs_free_database(database);
    return status;
}
