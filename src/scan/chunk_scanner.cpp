#include "scan/chunk_scanner.h"

#include "scan/hit_search.h"
#include "scan/matcher_cache.h"
#include "scan/multi_matcher.h"
#include "scan/parallel_scan.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace vpatcher {

namespace {

constexpr std::size_t firstReadBytes = 4096;
constexpr std::size_t readAlignment = 4096;
// Reads the source suggests are taken within these bounds.
constexpr std::size_t smallestChunkBytes = 65536;
constexpr std::size_t largestChunkBytes = 8u << 20;

static_assert(viewPadding >= matcherOverread, "a view must carry the padding the search reads past its end");
// A view at least one chunk long always holds a whole block.
static_assert(smallestChunkBytes >= 2 * 32767, "a chunk must hold a block of the largest LENGTH");

// One progress mark per started hundred windows searched.
std::int64_t marksFor(std::int64_t windows) { return (windows + 99) / 100; }

std::size_t chunkBytesFor(const ByteSource& source) {
    const std::size_t suggested = std::clamp(source.preferredReadBytes(), smallestChunkBytes, largestChunkBytes);
    return suggested / readAlignment * readAlignment;
}

}  // namespace

ScanResult scanInChunks(const BlockPatterns& patterns, ByteSource& source, std::int64_t start,
                        const ProgressMarks& mark, SimdLevel level) {
    MatcherCache cache;
    return scanInChunks(patterns, source, start, mark, cache, ScanThreads{}, level);
}

ScanResult scanInChunks(const BlockPatterns& patterns, ByteSource& source, std::int64_t start,
                        const ProgressMarks& mark, MatcherCache& cache, SimdLevel level) {
    return scanInChunks(patterns, source, start, mark, cache, ScanThreads{}, level);
}

ScanResult scanInChunks(const BlockPatterns& patterns, ByteSource& source, std::int64_t start,
                        const ProgressMarks& mark, MatcherCache& cache, const ScanThreads& threads,
                        SimdLevel level) {
    ScanResult result;
    const std::size_t length = patterns.length;
    if (length == 0) return result;
    const std::int64_t blockLength = static_cast<std::int64_t>(length);
    MultiMatcher* const matcher = cache.matcherFor(patterns, level);
    HitSearch hits(matcher, length);

    // Reads go to an aligned area; the bytes kept from the previous read sit
    // right before it. Reads into an aligned buffer copy faster.
    const std::size_t chunkBytes = chunkBytesFor(source);
    const std::size_t keepCapacity = (length + readAlignment - 1) / readAlignment * readAlignment;
    std::unique_ptr<unsigned char[]> storage(
        new unsigned char[readAlignment + keepCapacity + chunkBytes + matcherOverread]);
    const std::uintptr_t raw = reinterpret_cast<std::uintptr_t>(storage.get());
    unsigned char* const readArea =
        storage.get() + (readAlignment - raw % readAlignment) % readAlignment + keepCapacity;
    const unsigned char* data = readArea;  // the bytes held begin here: read ones, or a view
    std::size_t valid = 0;                 // bytes held
    std::size_t next = 0;                  // first start position in data not yet searched
    std::int64_t dataStart = 0;            // position of data[0], counted from the start offset
    std::int64_t marks = 0;
    auto markUpTo = [&](std::int64_t windows) {
        std::int64_t due = marksFor(windows);
        if (due > marks) mark(due - marks);
        marks = due;
    };

    // The scan reads first, in growing sizes, so that a hit near the start
    // offset costs little; a scan that goes on past a whole chunk looks at
    // the source's views where it has them (past the first, sharing the
    // rest out to other threads where it is large), and reads again where it
    // has none (the last bytes of the data).
    std::size_t readSize = firstReadBytes;
    std::size_t lastRead = 0;  // bytes the last read delivered
    bool viewing = false;
    bool viewsTried = false;
    bool shared = false;  // the threads had their turn
    for (bool first = true;; first = false) {
        bool ended = false;
        if (viewing) {
            dataStart += static_cast<std::int64_t>(next);
            next = 0;
            const SourceView view = source.viewAt(start + dataStart, chunkBytes);
            if (view.data != nullptr && view.count >= chunkBytes) {
                data = view.data;
                valid = view.count;
            } else {
                viewing = false;
                data = readArea;
                valid = 0;
            }
        }
        if (!viewing) {
            const std::int64_t at = start + dataStart + static_cast<std::int64_t>(valid);
            std::size_t size = readSize;
            // Past the first reads, a read ends at a multiple of the alignment
            // in the source, so that the next one begins at one: its copy from
            // the system's cache into the aligned area is then aligned too,
            // which on some processors is several times as fast.
            if (viewsTried && at > 0) size -= static_cast<std::size_t>(at % static_cast<std::int64_t>(readAlignment));
            const SourceRead got = source.readAt(at, readArea, size);
            // Not a miss: what lies behind the failure is unknown.
            if (got.failed) {
                result.status = ScanStatus::ReadError;
                return result;
            }
            valid += got.count;
            ended = got.count < size;  // the end of the data
            lastRead = got.count;
            readSize = std::min(2 * readSize, chunkBytes);
            std::memset(readArea + got.count, 0, matcherOverread);  // behind data + valid
        }
        if (first) markUpTo(1);  // the first window is always searched

        const std::size_t end = valid >= length ? valid - length + 1 : 0;
        next = hits.search(data, dataStart, next, end);
        // A view that could not be read in full showed other bytes than the
        // data's: neither its hits nor its misses count.
        if (viewing && source.viewFailed()) {
            result.status = ScanStatus::ReadError;
            return result;
        }
        const std::int64_t searched = dataStart + static_cast<std::int64_t>(next);
        markUpTo(hits.found() ? hits.window() + 1 : windowsStarted(searched, blockLength));
        if (ended || hits.settled(searched)) break;
        if (viewing) {
            // A whole view went by without a hit: the rest, where it is large,
            // is shared out to other threads. A hit within the first view
            // (the next instance, often) costs no thread.
            if (!shared && matcher && !hits.found()) {
                shared = true;
                source.dropView();  // memory for the threads' views instead
                const ParallelOutcome outcome = scanInParallel(
                    *matcher, length, source, start, searched, threads,
                    [&](std::int64_t windows) { markUpTo(windows); });
                if (outcome.kind == ParallelOutcome::Kind::Failed) {
                    result.status = ScanStatus::ReadError;
                    return result;
                }
                if (outcome.kind == ParallelOutcome::Kind::Found) {
                    result.status = ScanStatus::Found;
                    result.variant = outcome.variant;
                    result.offset = start + outcome.position;
                    result.block = outcome.block;
                    return result;
                }
                // The rest from where the threads left off.
                next = static_cast<std::size_t>(outcome.searched - dataStart);
            }
            continue;  // the next view begins at the first position not searched
        }

        if (!viewsTried && lastRead == chunkBytes) {
            // A whole chunk was read without settling the scan: from here on,
            // views where the source has them.
            viewsTried = viewing = true;
            continue;
        }
        // At most L - 1 bytes are left: those of blocks that may straddle into
        // the next read (all of them while fewer than L bytes arrived).
        valid -= next;
        std::memmove(readArea - valid, data + next, valid);
        data = readArea - valid;
        dataStart += static_cast<std::int64_t>(next);
        next = 0;
    }

    if (!hits.found()) return result;
    result.status = ScanStatus::Found;
    result.variant = hits.variant();
    result.offset = start + hits.position();
    result.block = std::move(hits.block());
    return result;
}

}  // namespace vpatcher
