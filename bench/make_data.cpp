// Generates the benchmark's patches and targets.
//
//   bench_make_data patch DIR KIND LENGTH VARIANTS VARIABLE SEED
//     KIND random | letters | a-then-b | period-two. Writes DIR/t0.tpl...,
//     DIR/mask.msk (VARIABLE variable positions) and DIR/pattern.rg, the
//     equivalent byte regex for ripgrep.
//   bench_make_data target FILE KIND SIZE SEED [PATCHDIR [INSTANCES [VARIANTS]]]
//     KIND random | letters | fill-a | period-two. With PATCHDIR, every match
//     of PATCHDIR's templates is removed; with INSTANCES, that many blocks are
//     then spread evenly over it, of templates 0 to VARIANTS - 1 in turn
//     (VARIANTS 1 unless given).
//   bench_make_data cut DIR FOLDER VARIANTS VARIABLE SEED
//     Like patch, with LENGTH 16, but the templates are cut from the files in
//     FOLDER: the VARIANTS blocks that occur most often there (counted at
//     every fourth offset, variable positions aside), so that a run with
//     multiple instances finds many.
//   bench_make_data targets DIR COUNT SIZE SEED PATCHDIR
//     COUNT random files DIR/f00000.bin... of SIZE bytes each, without any
//     match of PATCHDIR's templates.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>


namespace {

using Bytes = std::vector<unsigned char>;
const unsigned char lettersUsed[4] = {'A', 'C', 'G', 'T'};

[[noreturn]] void fail(const std::string& text) {
    std::fprintf(stderr, "bench_make_data: %s\n", text.c_str());
    std::exit(2);
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("cannot write " + path);
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Patch {
    std::vector<Bytes> templates;
    Bytes mask;
};

Patch loadPatch(const std::string& folder) {
    Patch patch;
    patch.mask = readFile(folder + "/mask.msk");
    for (int v = 0;; ++v) {
        std::ifstream probe(folder + "/t" + std::to_string(v) + ".tpl");
        if (!probe) break;
        patch.templates.push_back(readFile(folder + "/t" + std::to_string(v) + ".tpl"));
    }
    return patch;
}

// VARIABLE positions of LENGTH, drawn from random.
Bytes randomMask(std::mt19937_64& random, std::size_t length, std::size_t variable) {
    Bytes mask(length, 0);
    std::vector<std::size_t> positions(length);
    for (std::size_t i = 0; i < length; ++i) positions[i] = i;
    std::shuffle(positions.begin(), positions.end(), random);
    for (std::size_t i = 0; i < variable && i < length; ++i) mask[positions[i]] = 1;
    return mask;
}

// The templates (variable positions cleared), the mask and the equivalent
// byte regex for ripgrep.
void writePatch(const std::string& folder, std::vector<Bytes> patterns, const Bytes& mask) {
    std::string regex = "(?s-u)";
    for (std::size_t v = 0; v < patterns.size(); ++v) {
        Bytes& pattern = patterns[v];
        for (std::size_t i = 0; i < pattern.size(); ++i)
            if (mask[i] != 0) pattern[i] = 0;
        writeFile(folder + "/t" + std::to_string(v) + ".tpl", pattern);
        if (v > 0) regex += '|';
        char hex[8];
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (mask[i] != 0) {
                regex += '.';
            } else {
                std::snprintf(hex, sizeof hex, "\\x%02x", pattern[i]);
                regex += hex;
            }
        }
    }
    writeFile(folder + "/mask.msk", mask);
    writeFile(folder + "/pattern.rg", Bytes(regex.begin(), regex.end()));
}

int makePatch(const std::string& folder, const std::string& kind, std::size_t length, int variants,
              std::size_t variable, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    Bytes mask = randomMask(random, length, variable);

    std::vector<Bytes> patterns;
    for (int v = 0; v < variants; ++v) {
        Bytes pattern(length);
        for (std::size_t i = 0; i < length; ++i) {
            if (kind == "random") {
                do pattern[i] = static_cast<unsigned char>(random());
                while (pattern[i] == '\n');  // ripgrep searches lines
            } else if (kind == "letters") {
                pattern[i] = lettersUsed[random() % 4];
            } else if (kind == "a-then-b") {
                pattern[i] = i + 1 == length ? 'B' : 'A';
            } else if (kind == "period-two") {
                pattern[i] = i % 2 == 0 ? 'A' : 'B';
            } else {
                fail("unknown patch kind " + kind);
            }
        }
        if (kind == "period-two") pattern[length / 2 - length / 2 % 2] = 'B';  // one byte out of the period
        patterns.push_back(pattern);
    }
    writePatch(folder, patterns, mask);
    return 0;
}

// The blocks of the files in source, counted at every fourth offset with
// the variable positions cleared; the most frequent become the templates.
int cutPatch(const std::string& folder, const std::string& source, int variants, std::size_t variable,
             std::uint64_t seed) {
    constexpr std::size_t length = 16;
    std::mt19937_64 random(seed);
    Bytes mask = randomMask(random, length, variable);
    struct Key {
        std::uint64_t low, high;
        bool operator==(const Key& other) const { return low == other.low && high == other.high; }
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const { return key.low * 0x9e3779b97f4a7c15ull ^ key.high; }
    };
    std::uint64_t keep[2] = {0, 0};
    for (std::size_t i = 0; i < length; ++i)
        if (mask[i] == 0) keep[i / 8] |= 0xffull << (8 * (i % 8));
    std::unordered_map<Key, std::uint64_t, KeyHash> counts;
    counts.reserve(1 << 23);
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(source))
        if (entry.is_regular_file()) paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        Bytes data = readFile(path);
        for (std::size_t p = 0; p + length <= data.size(); p += 4) {
            Key key;
            std::memcpy(&key.low, data.data() + p, 8);
            std::memcpy(&key.high, data.data() + p + 8, 8);
            key.low &= keep[0];
            key.high &= keep[1];
            ++counts[key];
        }
    }
    // A run of one byte value (zero padding, mostly) would make the row
    // about runs alone: such blocks are left out.
    auto isRun = [&](const Key& key) {
        unsigned char bytes[length];
        std::memcpy(bytes, &key.low, 8);
        std::memcpy(bytes + 8, &key.high, 8);
        int first = -1;
        for (std::size_t i = 0; i < length; ++i) {
            if (mask[i] != 0) continue;
            if (first == -1) first = bytes[i];
            if (bytes[i] != first) return false;
        }
        return true;
    };
    std::vector<std::pair<std::uint64_t, Key>> ranked;
    for (const auto& [key, count] : counts)
        if (!isRun(key)) ranked.push_back({count, key});
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        return a.second.low != b.second.low ? a.second.low < b.second.low : a.second.high < b.second.high;
    });
    if (ranked.size() < static_cast<std::size_t>(variants)) fail("too few blocks in " + source);
    std::vector<Bytes> patterns;
    for (int v = 0; v < variants; ++v) {
        Bytes pattern(length);
        std::memcpy(pattern.data(), &ranked[static_cast<std::size_t>(v)].second.low, 8);
        std::memcpy(pattern.data() + 8, &ranked[static_cast<std::size_t>(v)].second.high, 8);
        patterns.push_back(pattern);
        std::fprintf(stderr, "variant %d: %llu blocks at every fourth offset\n", v,
                     static_cast<unsigned long long>(ranked[static_cast<std::size_t>(v)].first));
    }
    writePatch(folder, patterns, mask);
    return 0;
}

void fillData(Bytes& data, const std::string& kind, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    if (kind == "random") {
        for (std::size_t i = 0; i < data.size(); i += 8) {
            std::uint64_t word = random();
            for (std::size_t k = 0; k < 8 && i + k < data.size(); ++k)
                data[i + k] = static_cast<unsigned char>(word >> (8 * k));
        }
    } else if (kind == "letters") {
        for (std::size_t i = 0; i < data.size(); i += 32) {
            std::uint64_t word = random();
            for (std::size_t k = 0; k < 32 && i + k < data.size(); ++k)
                data[i + k] = lettersUsed[(word >> (2 * k)) & 3];
        }
    } else if (kind == "fill-a") {
        std::fill(data.begin(), data.end(), 'A');
    } else if (kind == "period-two") {
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = i % 2 == 0 ? 'A' : 'B';
    } else {
        fail("unknown target kind " + kind);
    }
}

// Changes one fixed byte of every match, until none is left.
std::size_t removeMatches(Bytes& data, const Patch& patch) {
    const std::size_t length = patch.mask.size();
    std::vector<std::size_t> fixed;
    for (std::size_t i = 0; i < length; ++i)
        if (patch.mask[i] == 0) fixed.push_back(i);
    if (fixed.empty() || data.size() < length) return 0;
    // The variants whose first two fixed bytes are present, by table.
    const std::size_t f0 = fixed[0], f1 = fixed.size() > 1 ? fixed[1] : fixed[0];
    std::vector<std::uint32_t> first(256, 0), second(256, 0);
    for (std::size_t v = 0; v < patch.templates.size(); ++v) {
        first[patch.templates[v][f0]] |= 1u << v;
        second[patch.templates[v][f1]] |= 1u << v;
    }
    std::size_t changed = 0;
    std::size_t p = 0;
    while (p + length <= data.size()) {
        std::uint32_t maybe = first[data[p + f0]] & second[data[p + f1]];
        bool found = false;
        for (std::size_t v = 0; maybe != 0 && !found; ++v, maybe >>= 1) {
            if ((maybe & 1) == 0) continue;
            found = true;
            for (std::size_t k : fixed)
                if (data[p + k] != patch.templates[v][k]) {
                    found = false;
                    break;
                }
        }
        if (!found) {
            ++p;
            continue;
        }
        std::size_t at = p + fixed[fixed.size() / 2];
        unsigned char& byte = data[at];
        byte = byte == 'A' ? 'C' : byte == 'C' ? 'G' : byte == 'G' ? 'T' : byte == 'T' ? 'A' : byte ^ 1;
        ++changed;
        p = at + 1 >= length ? at + 1 - length : 0;  // every block over the changed byte, again
    }
    return changed;
}

int makeTarget(const std::string& path, const std::string& kind, std::size_t size, std::uint64_t seed,
               const std::string& patchFolder, std::size_t instances, std::size_t variants) {
    Bytes data(size);
    fillData(data, kind, seed);
    if (!patchFolder.empty()) {
        Patch patch = loadPatch(patchFolder);
        // Chance matches go first, so that the planted instances are all.
        std::size_t changed = removeMatches(data, patch);
        if (instances == 0) std::fprintf(stderr, "%s: %zu chance matches removed\n", path.c_str(), changed);
        if (variants == 0 || variants > patch.templates.size()) fail("no such variant count");
        std::mt19937_64 random(seed + 1);
        const std::size_t length = patch.mask.size();
        const std::size_t spacing = instances == 0 ? 0 : size / instances;
        if (instances != 0 && spacing < length) fail("too many instances for the size");
        for (std::size_t i = 0; i < instances; ++i) {
            const Bytes& pattern = patch.templates[i % variants];
            std::size_t at = i * spacing + (spacing - length) / 2;
            for (std::size_t k = 0; k < length; ++k)
                data[at + k] = patch.mask[k] != 0 ? static_cast<unsigned char>(random()) : pattern[k];
        }
    }
    writeFile(path, data);
    return 0;
}

int makeTargets(const std::string& folder, std::size_t count, std::size_t size, std::uint64_t seed,
                const std::string& patchFolder) {
    Patch patch = loadPatch(patchFolder);
    Bytes data(size);
    for (std::size_t i = 0; i < count; ++i) {
        fillData(data, "random", seed + i);
        removeMatches(data, patch);
        char name[32];
        std::snprintf(name, sizeof name, "/f%05zu.bin", i);
        writeFile(folder + name, data);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 7 && args[0] == "patch")
        return makePatch(args[1], args[2], std::stoul(args[3]), std::stoi(args[4]), std::stoul(args[5]),
                         std::stoull(args[6]));
    if (args.size() >= 5 && args.size() <= 8 && args[0] == "target")
        return makeTarget(args[1], args[2], std::stoull(args[3]), std::stoull(args[4]), args.size() > 5 ? args[5] : "",
                          args.size() > 6 ? std::stoull(args[6]) : 0, args.size() > 7 ? std::stoull(args[7]) : 1);
    if (args.size() == 6 && args[0] == "cut")
        return cutPatch(args[1], args[2], std::stoi(args[3]), std::stoul(args[4]), std::stoull(args[5]));
    if (args.size() == 6 && args[0] == "targets")
        return makeTargets(args[1], std::stoull(args[2]), std::stoull(args[3]), std::stoull(args[4]), args[5]);
    std::fprintf(stderr, "usage: see the head of bench/make_data.cpp\n");
    return 2;
}
