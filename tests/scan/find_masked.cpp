/*
 * Runs the multi matcher with a single template over a zero-padded copy of the data, preparing the
 * matcher afresh on each call, and turns its hit into an offset or -1.
 */
#include "scan/find_masked.h"

#include "scan/multi_matcher.h"
#include "scan/kernels/kernel_set.h"

#include <algorithm>
#include <vector>

namespace vpatcher {

std::int32_t findMasked(std::span<const unsigned char> mask, const unsigned char* data, const unsigned char* pattern,
                        std::int32_t length) {
    const std::int32_t blockLength = static_cast<std::int32_t>(mask.size());
    if (blockLength < 1 || length < blockLength) return -1;
    // The search may read a little beyond the last block: give it a padded copy.
    std::vector<unsigned char> padded(static_cast<std::size_t>(length) + matcherOverread, 0);
    std::copy(data, data + length, padded.begin());
    MultiMatcher matcher;
    prepareMatcher(matcher, {pattern}, mask.data(), mask.size(), bestKernelSet());
    // The end of the starts is exclusive: length 6 with L 4 gives 3, so starts 0 to 2.
    MatchHit hit = findFirstMatch(matcher, padded.data(), 0, static_cast<std::size_t>(length - blockLength) + 1, 1);
    return hit.variant == noVariant ? -1 : static_cast<std::int32_t>(hit.position);
}

}  // namespace vpatcher
