#include "scan/chunk_scanner.h"

#include "scan/hit_search.h"
#include "scan/matcher_cache.h"
#include "scan/multi_matcher.h"
#include "scan/parallel_scan.h"
#include "scan/progress_tally.h"
#include "scan/scan_feed.h"

#include <utility>

namespace vpatcher {

namespace {

static_assert(viewPadding >= matcherOverread, "a view must carry the padding the search reads past its end");

ScanResult readError() {
    ScanResult result;
    result.status = ScanStatus::ReadError;
    return result;
}

ScanResult foundAt(std::int64_t start, std::int64_t position, VariantIndex variant, std::vector<unsigned char> block) {
    ScanResult result;
    result.status = ScanStatus::Found;
    result.variant = variant;
    result.offset = start + position;
    result.block = std::move(block);
    return result;
}

}  // namespace

ScanResult scanInChunks(const BlockPatterns& patterns, ByteSource& source, std::int64_t start,
                        const ProgressMarks& marks) {
    MatcherCache cache;
    return scanInChunks(patterns, source, start, marks, cache, ScanThreads{});
}

ScanResult scanInChunks(const BlockPatterns& patterns, ByteSource& source, std::int64_t start,
                        const ProgressMarks& marks, MatcherCache& cache) {
    return scanInChunks(patterns, source, start, marks, cache, ScanThreads{});
}

ScanResult scanInChunks(const BlockPatterns& patterns, ByteSource& source, std::int64_t start,
                        const ProgressMarks& marks, MatcherCache& cache, const ScanThreads& threads) {
    const std::size_t length = patterns.length;
    if (length == 0) return {};
    const std::int64_t blockLength = static_cast<std::int64_t>(length);
    MultiMatcher* const matcher = cache.matcherFor(patterns);
    HitSearch hits(matcher, length);
    ScanFeed feed(source, start, length, matcherOverread);
    ProgressTally progress(marks);

    std::int64_t searched = 0;  // start positions searched, counted from the start offset
    bool shared = false;        // the threads had their turn
    for (;;) {
        const FedBytes bytes = feed.next(searched);
        // Not a miss: what lies behind the failure is unknown.
        if (bytes.failed) return readError();

        searched = bytes.position +
                   static_cast<std::int64_t>(hits.search(bytes.data, bytes.position, 0, wholeBlockStarts(bytes.count, length)));
        // A view that could not be read in full showed other bytes than the
        // data's: neither its hits nor its misses count.
        if (bytes.viewed && source.viewFailed()) return readError();
        // The first window counts from the first step on, searched or not.
        progress.windowsSearched(hits.found() ? hits.window() + 1 : windowsStarted(searched, blockLength));
        if (bytes.ended || hits.settled(searched)) break;

        // A whole view went by without a hit: the rest, where it is large, is
        // shared out to other threads. A hit within the first view (the next
        // instance, often) costs no thread.
        if (bytes.viewed && !shared && matcher && !hits.found()) {
            shared = true;
            feed.dropView();  // memory for the threads' views instead
            ParallelOutcome outcome = scanInParallel(*matcher, length, source, start, searched, threads,
                                                     [&](std::int64_t windows) { progress.windowsSearched(windows); });
            if (outcome.kind == ParallelOutcome::Kind::Failed) return readError();
            if (outcome.kind == ParallelOutcome::Kind::Found)
                return foundAt(start, outcome.position, outcome.variant, std::move(outcome.block));
            searched = outcome.searched;  // the rest from where the threads left off
        }
    }
    if (!hits.found()) return {};
    return foundAt(start, hits.position(), hits.variant(), std::move(hits.block()));
}

}  // namespace vpatcher
