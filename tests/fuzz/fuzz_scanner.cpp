// Random templates, masks, targets and start offsets: the program's scan and
// verification must find what the straightforward reference scan finds,
// instance after instance: the same confirmed variant at the same offset,
// after the same number of progress marks.

#include "driver/patch_set.h"
#include "fuzz_check.h"
#include "patch/instance_search.h"
#include "platform/binary_file.h"
#include "reference/window_scan.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ScratchFile {
    fs::path path;
    ScratchFile() {
        std::random_device random;
        path = fs::temp_directory_path() / ("vpatcher-fuzz-scan-" + std::to_string(random()) + ".bin");
    }
    ~ScratchFile() {
        std::error_code ignored;
        fs::remove(path, ignored);
    }
};

const fs::path& scratchPath() {
    static ScratchFile file;
    return file.path;
}

// The fuzz input read front to back; zeros once it is used up.
struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;

    std::uint8_t byte() { return position < size ? data[position++] : 0; }
    std::uint16_t word() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
    Bytes rest() {
        Bytes bytes(data + std::min(position, size), data + size);
        position = size;
        return bytes;
    }
};

struct Outcome {
    std::int16_t variant = -1;  // confirmed variant, or -1
    std::int64_t offset = -1;   // its offset, or -1
    int marks = 0;
};

// One instance search as the program makes it: the templates as loaded from
// their files, a scan from start, and the verification of its hit.
Outcome search(PatchSet& set, const std::vector<Bytes>& loaded, std::int64_t start, bool reference) {
    // Loaded into the same buffers every time, as from the template files.
    for (std::size_t n = 0; n < loaded.size(); ++n)
        std::copy(loaded[n].begin(), loaded[n].end(), set.templates[n].begin());
    InputFile stream;
    FUZZ_CHECK(stream.open(scratchPath().string()));
    Outcome outcome;
    std::int64_t offset = start;
    // The program takes its marks in batches; the reference one at a time.
    const ProgressMarks batch = [&outcome](std::int64_t count) {
        FUZZ_CHECK(count >= 0);
        outcome.marks += static_cast<int>(count);
    };
    const ProgressMark mark = [&outcome] { ++outcome.marks; };
    std::int16_t variant = reference ? referenceScanTarget(set, stream, offset, mark)
                                     : scanTarget(set, stream, offset, batch);
    FUZZ_CHECK(variant >= -1 && variant < set.variantCount);
    FUZZ_CHECK((variant == -1) == (offset == -1));
    if (variant >= 0 && verifyMatch(set, stream, set.templates[static_cast<std::size_t>(variant)], offset)) {
        outcome.variant = variant;
        outcome.offset = offset;
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};

    // Mostly short blocks, so that a small input spans many windows; now
    // and then a long one.
    const std::uint8_t shape = in.byte();
    const std::int16_t length =
        static_cast<std::int16_t>(shape < 0xF0 ? 1 + shape % 40 : 40 * (shape - 0xEF) + in.byte());
    const std::int16_t variants = static_cast<std::int16_t>(in.byte() % 11);
    const std::size_t L = static_cast<std::size_t>(length);

    // About one position in eight is variable.
    Bytes mask(L);
    for (unsigned char& m : mask) {
        std::uint8_t b = in.byte();
        m = b >= 0xE0 ? b : 0;
    }
    std::vector<Bytes> loaded(static_cast<std::size_t>(variants), Bytes(L));
    for (Bytes& pattern : loaded)
        for (unsigned char& b : pattern) b = in.byte();

    // Copies of templates planted in the target, so that hits, overlapping
    // hits and several variants in one window are common: at a chosen
    // position, or near a multiple of 4096 bytes behind the start offset,
    // where reads in page-sized chunks meet.
    struct Plant {
        std::uint8_t variant;
        std::uint16_t where;
        std::int8_t delta;
    };
    std::vector<Plant> plants(in.byte() % 5);
    for (Plant& plant : plants) plant = {in.byte(), in.word(), static_cast<std::int8_t>(in.byte())};
    const std::uint16_t startChoice = in.word();
    const std::uint8_t stale = in.byte();  // what the window holds before the first scan
    // A run of filler bytes in the middle of the target (up to 64 KiB), so
    // that a small input makes a target of many chunks and marks.
    const std::size_t gap = in.word();
    const std::uint8_t filler = in.byte();

    Bytes target = in.rest();
    target.insert(target.begin() + static_cast<std::ptrdiff_t>(target.size() / 2), gap, filler);
    const std::int64_t start = static_cast<std::int64_t>(startChoice % (target.size() + 2 * L + 1));
    for (const Plant& plant : plants) {
        if (variants == 0 || target.size() < L) break;
        const Bytes& pattern = loaded[plant.variant % static_cast<std::size_t>(variants)];
        const std::int64_t wanted = plant.where % 2 == 0
                                        ? std::int64_t{plant.where}
                                        : start + std::int64_t{plant.where >> 1} % 32 * 4096 + plant.delta;
        const std::size_t at = static_cast<std::size_t>(std::max<std::int64_t>(wanted, 0)) % (target.size() - L + 1);
        for (std::size_t k = 0; k < L; ++k)
            if (mask[k] == 0) target[at + k] = pattern[k];
    }
    {
        std::ofstream out(scratchPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(target.data()), static_cast<std::streamsize>(target.size()));
        FUZZ_CHECK(out.good());
    }

    PatchSet product;
    product.variantCount = variants;
    product.blockLength = length;
    product.window.assign(2 * L, stale);
    product.mask = mask;
    product.templates = loaded;
    PatchSet reference = product;

    // Instance after instance, as with MULTI_INST, from a start that may
    // lie anywhere up to a little beyond the end.
    std::int64_t from = start;
    for (int instance = 0; instance < 8; ++instance) {
        const Outcome mine = search(product, loaded, from, false);
        const Outcome theirs = search(reference, loaded, from, true);
        FUZZ_CHECK(mine.variant == theirs.variant);
        FUZZ_CHECK(mine.offset == theirs.offset);
        FUZZ_CHECK(mine.marks == theirs.marks);
        if (mine.variant < 0) break;

        // A confirmed block lies wholly in the target behind the start, the
        // window holds it and the template took its variable bytes.
        const std::size_t at = static_cast<std::size_t>(mine.offset);
        FUZZ_CHECK(mine.offset >= from && at + L <= target.size());
        FUZZ_CHECK(std::equal(target.begin() + static_cast<std::ptrdiff_t>(at),
                              target.begin() + static_cast<std::ptrdiff_t>(at + L), product.window.begin()));
        const Bytes& found = product.templates[static_cast<std::size_t>(mine.variant)];
        FUZZ_CHECK(std::equal(found.begin(), found.end(), target.begin() + static_cast<std::ptrdiff_t>(at)));
        from = mine.offset + length;
    }
    return 0;
}
