#include "scan/chunk_scanner.h"

#include "scan/matcher_cache.h"
#include "scan/multi_matcher.h"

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

// The window in which a start position, counted from the start offset, is
// first a candidate: windows begin every L bytes, and the start of one window
// is also the last candidate of the one before.
std::int64_t windowOf(std::int64_t position, std::int64_t length) {
    return position == 0 ? 0 : (position - 1) / length;
}

// The windows searched once the first `searched` start positions have gone
// by without a hit: the first always, then one more per L positions.
std::int64_t windowsStarted(std::int64_t searched, std::int64_t length) {
    return std::max<std::int64_t>(1, (searched + length - 1) / length);
}

std::size_t chunkBytesFor(const ByteSource& source) {
    const std::size_t suggested = std::clamp(source.preferredReadBytes(), smallestChunkBytes, largestChunkBytes);
    return suggested / readAlignment * readAlignment;
}

}  // namespace

ScanResult scanInChunks(const BlockPatterns& patterns, ByteSource& source, std::int64_t start,
                        const ProgressMarks& mark, SimdLevel level) {
    MatcherCache cache;
    return scanInChunks(patterns, source, start, mark, cache, level);
}

ScanResult scanInChunks(const BlockPatterns& patterns, ByteSource& source, std::int64_t start,
                        const ProgressMarks& mark, MatcherCache& cache, SimdLevel level) {
    ScanResult result;
    const std::size_t length = patterns.length;
    if (length == 0) return result;
    const std::int64_t blockLength = static_cast<std::int64_t>(length);
    MultiMatcher* const matcher = cache.matcherFor(patterns, level);
    VariantSet active = firstVariants(matcher ? matcher->variants.size() : 0);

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

    bool found = false;
    std::int64_t hitPosition = 0;
    VariantIndex hitVariant = noVariant;
    std::int64_t lastCandidate = 0;  // of the hit's window, once found
    std::vector<unsigned char> hitBlock(length);

    // The scan reads first, in growing sizes, so that a hit near the start
    // offset costs little; a scan that goes on past a whole chunk looks at
    // the source's views where it has them, and reads again where it has
    // none (the last bytes of the data).
    std::size_t readSize = firstReadBytes;
    std::size_t lastRead = 0;  // bytes the last read delivered
    bool viewing = false;
    bool viewsTried = false;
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

        std::size_t end = valid >= length ? valid - length + 1 : 0;
        if (found) end = std::min(end, static_cast<std::size_t>(lastCandidate - dataStart + 1));
        while (matcher && active != 0 && next < end) {
            MatchHit hit = findFirstMatch(*matcher, data, next, end, active);
            if (hit.variant == noVariant) break;
            const std::int64_t position = dataStart + static_cast<std::int64_t>(hit.position);
            if (!found) {
                // The earliest window holding a match wins; within it the
                // lowest variant matching anywhere in it, at its leftmost match.
                found = true;
                const std::int64_t window = windowOf(position, blockLength);
                markUpTo(window + 1);
                lastCandidate = (window + 1) * blockLength;
                end = std::min(end, static_cast<std::size_t>(lastCandidate - dataStart + 1));
            }
            hitPosition = position;
            hitVariant = hit.variant;
            // Kept now: the bytes held move on before the scan ends.
            std::memcpy(hitBlock.data(), data + hit.position, length);
            active = firstVariants(static_cast<std::size_t>(hit.variant));
            next = hit.position + 1;
        }
        // A view that could not be read in full showed other bytes than the
        // data's: neither its hits nor its misses count.
        if (viewing && source.viewFailed()) {
            result.status = ScanStatus::ReadError;
            return result;
        }
        next = std::max(next, end);
        if (!found) markUpTo(windowsStarted(dataStart + static_cast<std::int64_t>(next), blockLength));
        if (ended || (found && (active == 0 || dataStart + static_cast<std::int64_t>(next) > lastCandidate))) break;
        if (viewing) continue;  // the next view begins at the first position not searched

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

    if (!found) return result;
    result.status = ScanStatus::Found;
    result.variant = hitVariant;
    result.offset = start + hitPosition;
    result.block = std::move(hitBlock);
    return result;
}

}  // namespace vpatcher
