/*
 * Finds a block in memory or in a target file, with variable positions matching any byte. For a
 * file, findInstance first scans for a candidate, then has verifyMatch read it again, and reports
 * the variant only if both agree. The scan and the verification share set.window, and verification
 * also writes into the set's templates.
 */
#include "patch/masked_search.h"

#include "patch/chunk_scanner.h"
#include "patch/multi_matcher.h"

#include <algorithm>
#include <vector>

std::int32_t findMasked(const PatchSet& set, const unsigned char* data, const unsigned char* pattern,
                        std::int32_t length) {
    const std::int32_t blockLength = set.blockLength;
    if (blockLength < 1 || length < blockLength) return -1;
    // The search may read a little beyond the last block: give it a padded copy.
    std::vector<unsigned char> padded(static_cast<std::size_t>(length) + matcherOverread, 0);
    std::copy(data, data + length, padded.begin());
    MultiMatcher matcher;
    prepareMatcher(matcher, {pattern}, set.mask.data(), static_cast<std::size_t>(blockLength), bestSimdLevel());
    // The + 1 counts the last start at which a whole block fits: 10 bytes and a block of 4 give 7
    // starts, 0 to 6.
    MatchHit hit = findFirstMatch(matcher, padded.data(), 0, static_cast<std::size_t>(length - blockLength) + 1, 1);
    return hit.variant < 0 ? -1 : static_cast<std::int32_t>(hit.position);
}

std::int16_t scanTarget(PatchSet& set, InputFile& stream, std::int64_t& offset, const ProgressMarks& marks) {
    return scanInChunks(set, stream, offset, marks, bestSimdLevel());
}

std::int16_t scanTarget(PatchSet& set, InputFile& stream, std::int64_t& offset, const ProgressMark& mark) {
    // Turns a batch back into single calls: a count of 3 calls mark three times.
    return scanTarget(set, stream, offset, ProgressMarks([&mark](std::int64_t count) {
                          for (; count > 0; --count) mark();
                      }));
}

int verifyMatch(PatchSet& set, InputFile& stream, Bytes& pattern, std::int64_t offset) {
    const std::size_t length = static_cast<std::size_t>(set.blockLength);
    unsigned char* block = set.window.data();
    stream.clearState();
    std::size_t got = stream.seek(offset) ? stream.read(block, length) : 0;
    // Variable positions, where the mask is not 0, take the block's bytes first, so the plain
    // comparison below can fail only at a fixed position. The caller's pattern stays changed
    // whatever the result.
    for (std::size_t k = 0; k < length; ++k)
        if (set.mask[k] != 0) pattern[k] = block[k];
    if (got != length) return 0;
    return std::equal(pattern.begin(), pattern.begin() + static_cast<std::ptrdiff_t>(length), block) ? 1 : 0;
}

std::int16_t findInstance(PatchSet& set, InputFile& stream, std::int64_t& offset, const ProgressMarks& marks) {
    std::int16_t variant = scanTarget(set, stream, offset, marks);
    if (variant < 0) return variant;  // a miss or readFailed, offset -1
    const bool confirmed = verifyMatch(set, stream, set.templates[static_cast<std::size_t>(variant)], offset) == 1;
    // Asked before confirmed, because verifyMatch returns 0 for a short read and for a mismatch
    // alike, and only the stream tells a failed read from a miss.
    if (stream.failed())
        variant = readFailed;
    else if (!confirmed)
        variant = -1;
    if (variant < 0) offset = -1;
    return variant;
}

std::int16_t findInstance(PatchSet& set, InputFile& stream, std::int64_t& offset, const ProgressMark& mark) {
    return findInstance(set, stream, offset, ProgressMarks([&mark](std::int64_t count) {
                            for (; count > 0; --count) mark();
                        }));
}
