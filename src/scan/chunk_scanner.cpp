#include "scan/chunk_scanner.h"

#include "scan/multi_matcher.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t chunkBytes = 65536;
constexpr std::size_t firstReadBytes = 4096;
constexpr std::size_t readAlignment = 4096;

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

}  // namespace

ScanResult scanInChunks(const BlockPatterns& patterns, ByteSource& source, std::int64_t start,
                        const ProgressMarks& mark, SimdLevel level) {
    ScanResult result;
    const std::size_t length = patterns.length;
    if (length == 0) return result;
    const std::int64_t blockLength = static_cast<std::int64_t>(length);
    const std::size_t count = std::min(patterns.templates.size(), maxSearchVariants);

    std::unique_ptr<MultiMatcher> matcher;
    if (count > 0) {
        std::vector<const unsigned char*> templates;
        for (std::size_t v = 0; v < count; ++v) templates.push_back(patterns.templates[v].data());
        matcher = std::make_unique<MultiMatcher>();
        prepareMatcher(*matcher, templates, patterns.mask.data(), length, level);
    }
    VariantSet active = firstVariants(count);

    // Reads go to an aligned area; the bytes kept from the previous read sit
    // right before it. Reads into an aligned buffer copy faster.
    const std::size_t keepCapacity = (length + readAlignment - 1) / readAlignment * readAlignment;
    std::unique_ptr<unsigned char[]> storage(
        new unsigned char[readAlignment + keepCapacity + chunkBytes + matcherOverread]);
    const std::uintptr_t raw = reinterpret_cast<std::uintptr_t>(storage.get());
    unsigned char* const readArea =
        storage.get() + (readAlignment - raw % readAlignment) % readAlignment + keepCapacity;
    unsigned char* data = readArea;  // the bytes held begin here
    std::size_t valid = 0;           // bytes held
    std::size_t next = 0;            // first start position in data not yet searched
    std::int64_t dataStart = 0;      // position of data[0], counted from the start offset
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

    std::size_t readSize = firstReadBytes;
    for (bool first = true;; first = false) {
        const SourceRead got =
            source.readAt(start + dataStart + static_cast<std::int64_t>(valid), readArea, readSize);
        // Not a miss: what lies behind the failure is unknown.
        if (got.failed) {
            result.status = ScanStatus::ReadError;
            return result;
        }
        valid += got.count;
        const bool ended = got.count < readSize;  // the end of the data
        readSize = std::min(2 * readSize, chunkBytes);
        std::memset(data + valid, 0, matcherOverread);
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
        next = std::max(next, end);
        if (!found) markUpTo(windowsStarted(dataStart + static_cast<std::int64_t>(next), blockLength));
        if (ended || (found && (active == 0 || dataStart + static_cast<std::int64_t>(next) > lastCandidate))) break;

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
