/*
 * Finds a block by a scan and then confirms the hit with a second read. The shorter findBlock
 * overloads fill in a cache, threads or a batch callback and pass on to the one that does both
 * steps.
 */
#include "scan/block_search.h"

#include "scan/chunk_scanner.h"
#include "scan/matcher_cache.h"
#include "words/masked_bytes.h"

#include <utility>

namespace vpatcher {

ScanResult findBlock(const BlockPatterns& patterns, ByteSource& source, std::int64_t start,
                     const ProgressMarks& marks) {
    // This cache lasts for one call, so a matcher kept in it serves no later search.
    MatcherCache cache;
    return findBlock(patterns, source, start, marks, cache);
}

ScanResult findBlock(const BlockPatterns& patterns, ByteSource& source, std::int64_t start, const ProgressMarks& marks,
                     MatcherCache& cache) {
    return findBlock(patterns, source, start, marks, cache, ScanThreads{});
}

ScanResult findBlock(const BlockPatterns& patterns, ByteSource& source, std::int64_t start, const ProgressMarks& marks,
                     MatcherCache& cache, const ScanThreads& threads) {
    ScanResult scan = scanInChunks(patterns, source, start, marks, cache, threads);
    if (scan.status != ScanStatus::Found) return scan;
    // The outcome is that of the second read: if the bytes no longer match, the scan is not
    // resumed behind them.
    return verifyBlock(patterns, source, scan.variant, scan.offset);
}

ScanResult findBlock(const BlockPatterns& patterns, ByteSource& source, std::int64_t start, const ProgressMark& mark) {
    // A batch of 3 calls mark three times.
    return findBlock(patterns, source, start, ProgressMarks([&mark](std::int64_t count) {
                         for (; count > 0; --count) mark();
                     }));
}

ScanResult verifyBlock(const BlockPatterns& patterns, ByteSource& source, VariantIndex variant, std::int64_t offset) {
    ScanResult result;
    // A variant out of range or an empty block ends here, before any read.
    if (variant < 0 || static_cast<std::size_t>(variant) >= patterns.templates.size() || patterns.length == 0)
        return result;
    const std::size_t length = patterns.length;
    std::vector<unsigned char> block(length);
    const SourceRead got = source.readAt(offset, block.data(), length);
    // Tested before the count, so that a failed read which delivered too little is not taken for
    // the end of the data.
    if (got.failed) {
        result.status = ScanStatus::ReadError;
        return result;
    }
    if (got.count != length) return result;
    const std::vector<unsigned char>& pattern = patterns.templates[static_cast<std::size_t>(variant)];
    if (!maskedEqual(patterns.mask.data(), block.data(), pattern.data(), length)) return result;
    result.status = ScanStatus::Found;
    result.variant = variant;
    result.offset = offset;
    result.block = std::move(block);
    return result;
}

}  // namespace vpatcher
