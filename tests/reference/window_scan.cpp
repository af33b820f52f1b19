/*
 * Searches a source block by block for masked templates. referenceFindBlock starts
 * referenceScanWindows, which runs referenceFindMasked for each template over a sliding window of
 * two blocks, and then has referenceVerifyBlock read a hit again. Positions within a window become
 * source offsets by adding the window's base.
 */
#include "reference/window_scan.h"

#include <algorithm>
#include <vector>

namespace vpatcher {

std::int32_t referenceFindMasked(const unsigned char* mask, std::int32_t blockLength, const unsigned char* data,
                                 const unsigned char* pattern, std::int32_t length) {
    std::int32_t i = 0;  // position in the pattern
    std::int32_t j = 0;  // position in data
    while (j < length) {
        unsigned char d = data[j++];
        if (d == pattern[i] || mask[i] != 0) {
            if (++i == blockLength) break;
        } else {
            // Pattern aab on aaab fails with i = 2 and j = 3, so j returns to 1 and the
            // overlapping match is found.
            j -= i;  // one byte after the start of the failed attempt
            i = 0;
            if (j + blockLength > length) break;
        }
    }
    return i == blockLength ? j - blockLength : -1;
}

ScanResult referenceScanWindows(const BlockPatterns& patterns, ByteSource& source, std::int64_t start,
                                const ProgressMark& mark) {
    ScanResult result;
    const std::size_t length = patterns.length;
    if (length == 0) return result;
    // Two adjacent blocks let a match that straddles a block boundary appear whole.
    std::vector<unsigned char> window(2 * length);
    unsigned char* firstHalf = window.data();
    unsigned char* secondHalf = firstHalf + length;
    std::int64_t base = start;
    std::int64_t windows = 0;

    SourceRead held = source.readAt(base, firstHalf, length);
    for (;;) {
        // Only the first read can fail here: a later held is a got that already passed the check
        // below.
        if (held.failed) {
            result.status = ScanStatus::ReadError;
            return result;
        }
        SourceRead got = source.readAt(base + static_cast<std::int64_t>(held.count), secondHalf, length);
        if (got.failed) {
            result.status = ScanStatus::ReadError;
            return result;
        }
        // Windows 0, 100, 200 and so on give a mark, so 250 windows give three.
        if (windows % 100 == 0) mark();
        ++windows;
        // A first half short of L bytes is the end of the data: no block fits.
        const std::size_t searched = held.count == length ? length + got.count : held.count;
        // Template order outranks position within a window: if template 0 matches at 3 and
        // template 1 at 1, template 0 is returned.
        for (std::size_t v = 0; v < patterns.templates.size(); ++v) {
            std::int32_t p = referenceFindMasked(patterns.mask.data(), static_cast<std::int32_t>(length), firstHalf,
                                                 patterns.templates[v].data(), static_cast<std::int32_t>(searched));
            if (p != -1) {
                result.status = ScanStatus::Found;
                result.variant = static_cast<VariantIndex>(v);
                result.offset = base + p;
                result.block.assign(firstHalf + p, firstHalf + p + static_cast<std::ptrdiff_t>(length));
                return result;
            }
        }
        std::copy(secondHalf, secondHalf + length, firstHalf);
        base += static_cast<std::int64_t>(length);
        // A short read means the data has ended, so the window just searched was the last.
        if (held.count != length || got.count != length) break;
        held = got;
    }
    return result;
}

// Repeats the masked comparison on a fresh read at offset, so the returned bytes, variable
// positions included, come from this read. A short read returns the result as constructed.
ScanResult referenceVerifyBlock(const BlockPatterns& patterns, ByteSource& source, VariantIndex variant,
                                std::int64_t offset) {
    ScanResult result;
    const std::size_t length = patterns.length;
    std::vector<unsigned char> block(length);
    SourceRead got = source.readAt(offset, block.data(), length);
    if (got.failed) {
        result.status = ScanStatus::ReadError;
        return result;
    }
    if (got.count != length) return result;
    const std::vector<unsigned char>& pattern = patterns.templates[static_cast<std::size_t>(variant)];
    for (std::size_t k = 0; k < length; ++k)
        if (patterns.mask[k] == 0 && block[k] != pattern[k]) return result;
    result.status = ScanStatus::Found;
    result.variant = variant;
    result.offset = offset;
    result.block = block;
    return result;
}

ScanResult referenceFindBlock(const BlockPatterns& patterns, ByteSource& source, std::int64_t start,
                              const ProgressMark& mark) {
    ScanResult scan = referenceScanWindows(patterns, source, start, mark);
    if (scan.status != ScanStatus::Found) return scan;
    return referenceVerifyBlock(patterns, source, scan.variant, scan.offset);
}

}  // namespace vpatcher
