// Random templates, masks, targets and start offsets: the program's scan and
// verification must find what the straightforward reference scan finds,
// instance after instance: the same confirmed variant at the same offset with
// the same bytes, after the same number of progress marks. The target stays
// in memory.

#include "fuzz_check.h"
#include "reference/window_scan.h"
#include "scan/block_search.h"
#include "scan/byte_source.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using namespace vpatcher;

namespace {

using Bytes = std::vector<unsigned char>;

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
    ScanResult result;
    int marks = 0;
};

// One instance search as the program makes it, a scan from start and the
// verification of its hit, over the target in memory.
Outcome search(const BlockPatterns& patterns, const Bytes& target, std::int64_t start, bool reference) {
    MemorySource source(target);
    Outcome outcome;
    // The program takes its marks in batches; the reference one at a time.
    const ProgressMarks batch = [&outcome](std::int64_t count) {
        FUZZ_CHECK(count >= 0);
        outcome.marks += static_cast<int>(count);
    };
    const ProgressMark mark = [&outcome] { ++outcome.marks; };
    outcome.result = reference ? referenceFindBlock(patterns, source, start, mark)
                               : findBlock(patterns, source, start, batch);
    const ScanResult& result = outcome.result;
    // Memory never fails to read.
    FUZZ_CHECK(result.status != ScanStatus::ReadError);
    const bool found = result.status == ScanStatus::Found;
    FUZZ_CHECK(found == (result.variant != noVariant));
    FUZZ_CHECK(found == (result.offset != -1));
    FUZZ_CHECK(found == !result.block.empty());
    FUZZ_CHECK(result.variant >= noVariant && result.variant < static_cast<VariantIndex>(patterns.templates.size()));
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
    // Once what the window held before the first scan; still read, so that
    // the saved inputs keep their meaning.
    in.byte();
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
    const BlockPatterns patterns{std::span(loaded), mask, L};

    // Instance after instance, as with MULTI_INST, from a start that may
    // lie anywhere up to a little beyond the end.
    std::int64_t from = start;
    for (int instance = 0; instance < 8; ++instance) {
        const Outcome mine = search(patterns, target, from, false);
        const Outcome theirs = search(patterns, target, from, true);
        FUZZ_CHECK(mine.result.status == theirs.result.status);
        FUZZ_CHECK(mine.result.variant == theirs.result.variant);
        FUZZ_CHECK(mine.result.offset == theirs.result.offset);
        FUZZ_CHECK(mine.result.block == theirs.result.block);
        FUZZ_CHECK(mine.marks == theirs.marks);
        if (mine.result.status != ScanStatus::Found) break;

        // A confirmed block lies wholly in the target behind the start, and
        // the bytes found are the target's there.
        const std::size_t at = static_cast<std::size_t>(mine.result.offset);
        FUZZ_CHECK(mine.result.offset >= from && at + L <= target.size());
        FUZZ_CHECK(mine.result.block.size() == L);
        FUZZ_CHECK(std::equal(mine.result.block.begin(), mine.result.block.end(),
                              target.begin() + static_cast<std::ptrdiff_t>(at)));
        from = mine.result.offset + length;
    }
    return 0;
}
