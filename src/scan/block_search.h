// The search for a block of L bytes that exists in several variants, each
// with its template, under a common mask whose non-zero bytes mark variable
// positions (which match any byte).
#pragma once

#include "scan/byte_source.h"
#include "scan/scan_threads.h"
#include "scan/simd_level.h"
#include "scan/variants.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace vpatcher {

class MatcherCache;

// What is sought. Only read: a search never changes the templates or the mask.
struct BlockPatterns {
    // Variant v's template is templates[v]; each holds at least length bytes.
    std::span<const std::vector<unsigned char>> templates;
    // At least length bytes; non-zero bytes mark the variable positions.
    std::span<const unsigned char> mask;
    std::size_t length = 0;  // L; with 0 nothing is ever found
};

// Called once per 100 windows searched, the first time before the first
// window: the run writes a progress mark.
using ProgressMark = std::function<void()>;
// The same marks handed over in batches as the scan goes on: the number due
// since the last call. One write per batch keeps a terminal from costing
// more than the scan itself.
using ProgressMarks = std::function<void(std::int64_t count)>;

enum class ScanStatus {
    Found,
    NotFound,
    ReadError,  // a read failed: what lies behind it is unknown, so neither a hit nor a miss
};

struct ScanResult {
    ScanStatus status = ScanStatus::NotFound;
    // Found only: the variant, the block's offset in the source, and the L
    // bytes found there, as read.
    VariantIndex variant = noVariant;
    std::int64_t offset = -1;
    std::vector<unsigned char> block;
};

// One instance search from offset start: the scan (see scanInChunks), then
// the verification of its hit (verifyBlock). Found only when the block read
// again still matches; a read that fails in either gives ReadError, whatever
// was found before it.
ScanResult findBlock(const BlockPatterns& patterns, ByteSource& source, std::int64_t start, const ProgressMarks& marks,
                     SimdLevel level = bestSimdLevel());
ScanResult findBlock(const BlockPatterns& patterns, ByteSource& source, std::int64_t start, const ProgressMark& mark,
                     SimdLevel level = bestSimdLevel());
// The same, with the matcher built for the patterns kept in the cache, and
// taken from there while the patterns stay the same.
ScanResult findBlock(const BlockPatterns& patterns, ByteSource& source, std::int64_t start, const ProgressMarks& marks,
                     MatcherCache& cache, SimdLevel level = bestSimdLevel());
// The same, a large stretch of the source searched on several threads (see
// scanInChunks), with the same outcome and marks.
ScanResult findBlock(const BlockPatterns& patterns, ByteSource& source, std::int64_t start, const ProgressMarks& marks,
                     MatcherCache& cache, const ScanThreads& threads, SimdLevel level = bestSimdLevel());

// Reads the L bytes at offset again: Found with those bytes when all of them
// arrived and they equal the variant's template at every fixed position,
// NotFound when fewer arrived or they differ, ReadError when the read failed.
ScanResult verifyBlock(const BlockPatterns& patterns, ByteSource& source, VariantIndex variant, std::int64_t offset);

}  // namespace vpatcher
