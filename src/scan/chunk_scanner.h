// The scan of a source in large chunks, with the results of the window rule
// computed from offsets. Its steps: the feed of bytes (scan_feed.h), the
// window rule (hit_search.h) and the progress marks (progress_tally.h).
#pragma once

#include "scan/block_patterns.h"
#include "scan/byte_source.h"
#include "scan/scan_result.h"
#include "scan/scan_threads.h"

#include <cstdint>

namespace vpatcher {

class MatcherCache;

// Searches the source from offset start as if in windows of L bytes laid
// from there, each holding the candidate start positions from its own start
// to the next window's start: the earliest window holding any match wins,
// within it the lowest-numbered variant that matches anywhere in it, and that
// variant's leftmost match. A mark is written before the first window and
// before every hundredth after it; the last window ends with the last start
// at which a whole block fits, so a start with fewer than L bytes behind it
// finds nothing.
//
// Reads forward in chunks of the size the source suggests (the first reads
// smaller, so that a hit near the start offset costs little) and searches
// every variant over each chunk, keeping the last L - 1 bytes of a chunk for
// blocks that straddle into the next. Once a whole chunk went by without
// settling the search, it looks at the source's views instead, where the
// source has them, and reads the rest. Found gives the hit with its bytes as
// read; any read that fails, and any view that could not be read in full,
// makes it ReadError, whatever was found before it.
//
// At the best vector level this processor has, without a cache; at the
// cache's level, with one, whose matcher is kept for the next search.
ScanResult scanInChunks(const BlockPatterns& patterns, ByteSource& source, std::int64_t start,
                        const ProgressMarks& marks);
ScanResult scanInChunks(const BlockPatterns& patterns, ByteSource& source, std::int64_t start,
                        const ProgressMarks& marks, MatcherCache& cache);
// The same, with the stretch that follows the first reads and the first
// view shared out to threads where it is large enough (see scanInParallel):
// the outcome and the marks are those of the scan on one thread, the marks
// written as the prefix searched by all of them grows.
ScanResult scanInChunks(const BlockPatterns& patterns, ByteSource& source, std::int64_t start,
                        const ProgressMarks& marks, MatcherCache& cache, const ScanThreads& threads);

}  // namespace vpatcher
