#include "patch/chunk_scanner.h"

#include "patch/multi_matcher.h"
#include "platform/fault_injection.h"

#include <algorithm>
#include <cstring>
#include <memory>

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

// Fewer than L bytes behind the start offset: as in the window scan, they go
// to the front of the window's first half and the block is tried there, the
// rest of it being bytes from the window's earlier use. A hit on them never
// passes verification, which reads fewer than L bytes at that offset.
std::int16_t matchLeftovers(PatchSet& set, std::size_t count, const unsigned char* data, std::size_t valid,
                            std::int64_t& offset) {
    const std::size_t length = static_cast<std::size_t>(set.blockLength);
    unsigned char* window = set.window.data();
    std::copy(data, data + valid, window);
    for (std::size_t v = 0; v < count; ++v) {
        const Bytes& pattern = set.templates[v];
        bool match = true;
        for (std::size_t k = 0; k < length && match; ++k) match = set.mask[k] != 0 || window[k] == pattern[k];
        if (match) return static_cast<std::int16_t>(v);  // offset stays the start offset
    }
    // The window scan then moves the second half down.
    std::copy(window + length, window + 2 * length, window);
    offset = -1;
    return -1;
}

}  // namespace

std::int16_t scanInChunks(PatchSet& set, InputFile& stream, std::int64_t& offset, const ProgressMarks& mark,
                          SimdLevel level) {
    const std::size_t length = static_cast<std::size_t>(std::max<std::int16_t>(set.blockLength, 1));
    const std::int64_t blockLength = static_cast<std::int64_t>(length);
    const std::size_t count =
        std::min({static_cast<std::size_t>(std::max<std::int16_t>(set.variantCount, 0)), set.templates.size(),
                  maxSearchVariants});

    std::unique_ptr<MultiMatcher> matcher;
    if (count > 0) {
        std::vector<const unsigned char*> templates;
        for (std::size_t v = 0; v < count; ++v) templates.push_back(set.templates[v].data());
        matcher = std::make_unique<MultiMatcher>();
        prepareMatcher(*matcher, templates, set.mask.data(), length, level);
    }
    VariantSet active = count >= 32 ? ~VariantSet{0} : (VariantSet{1} << count) - 1;

    // Reads go to an aligned area; the bytes kept from the previous read sit
    // right before it. Reads into an aligned buffer copy faster.
    const std::size_t keepCapacity = (length + readAlignment - 1) / readAlignment * readAlignment;
    allocationFault();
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
    int hitVariant = -1;
    std::int64_t lastCandidate = 0;  // of the hit's window, once found

    stream.seek(offset);
    std::size_t readSize = firstReadBytes;
    for (bool first = true;; first = false) {
        std::size_t got = stream.read(readArea, readSize);
        // Not a miss: what lies behind the failure is unknown.
        if (stream.failed()) {
            offset = -1;
            return readFailed;
        }
        valid += got;
        const bool ended = got < readSize;  // the end of the file
        readSize = std::min(2 * readSize, chunkBytes);
        std::memset(data + valid, 0, matcherOverread);
        if (first) markUpTo(1);  // the first window is always searched

        std::size_t end = valid >= length ? valid - length + 1 : 0;
        if (found) end = std::min(end, static_cast<std::size_t>(lastCandidate - dataStart + 1));
        while (matcher && active != 0 && next < end) {
            MatchHit hit = findFirstMatch(*matcher, data, next, end, active);
            if (hit.variant < 0) break;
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
            active = (VariantSet{1} << hit.variant) - 1;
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

    if (!found && valid < length && count > 0) return matchLeftovers(set, count, data, valid, offset);
    if (!found) {
        offset = -1;
        return -1;
    }
    offset += hitPosition;
    return static_cast<std::int16_t>(hitVariant);
}
