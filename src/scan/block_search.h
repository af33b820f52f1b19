// The search for a block of L bytes that exists in several variants, each
// with its template, under a common mask whose non-zero bytes mark variable
// positions (which match any byte).
#pragma once

#include "scan/block_patterns.h"
#include "scan/byte_source.h"
#include "scan/scan_result.h"
#include "scan/scan_threads.h"
#include "scan/variants.h"

#include <cstdint>

namespace vpatcher {

class MatcherCache;

// One instance search from offset start: the scan (see scanInChunks), then
// the verification of its hit (verifyBlock). Found only when the block read
// again still matches; a read that fails in either gives ReadError, whatever
// was found before it. Without a cache, at the best vector level this
// processor has.
ScanResult findBlock(const BlockPatterns& patterns, ByteSource& source, std::int64_t start, const ProgressMarks& marks);
ScanResult findBlock(const BlockPatterns& patterns, ByteSource& source, std::int64_t start, const ProgressMark& mark);
// The same, with the matcher built for the patterns kept in the cache, and
// taken from there while the patterns stay the same; at the cache's level.
ScanResult findBlock(const BlockPatterns& patterns, ByteSource& source, std::int64_t start, const ProgressMarks& marks,
                     MatcherCache& cache);
// The same, a large stretch of the source searched on several threads (see
// scanInChunks), with the same outcome and marks.
ScanResult findBlock(const BlockPatterns& patterns, ByteSource& source, std::int64_t start, const ProgressMarks& marks,
                     MatcherCache& cache, const ScanThreads& threads);

// Reads the L bytes at offset again: Found with those bytes when all of them
// arrived and they equal the variant's template at every fixed position,
// NotFound when fewer arrived or they differ, ReadError when the read failed.
ScanResult verifyBlock(const BlockPatterns& patterns, ByteSource& source, VariantIndex variant, std::int64_t offset);

}  // namespace vpatcher
