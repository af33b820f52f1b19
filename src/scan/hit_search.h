// The window rule applied to data that arrives in pieces: which hit wins,
// and when the search of a stretch is settled.
#pragma once

#include "scan/multi_matcher.h"
#include "scan/variants.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vpatcher {

// The window in which a start position, counted from the start offset, is
// first a candidate: windows begin every L bytes, and the start of one window
// is also the last candidate of the one before.
inline std::int64_t windowOf(std::int64_t position, std::int64_t length) {
    return position == 0 ? 0 : (position - 1) / length;
}

// The windows searched once the first `searched` start positions have gone
// by without a hit: the first always, then one more per L positions.
inline std::int64_t windowsStarted(std::int64_t searched, std::int64_t length) {
    return std::max<std::int64_t>(1, (searched + length - 1) / length);
}

// The start positions among `bytes` bytes held at which a whole block fits:
// the last L - 1 bytes wait for the bytes that follow them.
inline std::size_t wholeBlockStarts(std::size_t bytes, std::size_t length) {
    return bytes >= length ? bytes - length + 1 : 0;
}

// The search of start positions in increasing order, as windows of L bytes
// laid from the start offset hold them: the earliest window holding any
// match wins, within it the lowest-numbered variant that matches anywhere in
// it, at its leftmost match. Positions are counted from the start offset.
// Searched from a position inside a window, the positions of that window
// before it must have been searched without a match.
class HitSearch {
public:
    // matcher may be null (no variant): nothing is ever found.
    HitSearch(MultiMatcher* matcher, std::size_t length);

    // Searches the start positions [from, to) of data, where data[0] stands
    // at position dataStart; data must be readable up to to - 1 + L +
    // matcherOverread. Once a hit is found, only positions up to the last
    // candidate of its window are searched. Gives the end of what was
    // searched: to, or the position after that last candidate when below it.
    std::size_t search(const unsigned char* data, std::int64_t dataStart, std::size_t from, std::size_t to);

    // Whether the search may stop once the positions below `searched` went by.
    bool settled(std::int64_t searched) const { return found_ && (active_ == 0 || searched > lastCandidate_); }

    bool found() const { return found_; }
    std::int64_t window() const { return windowOf(position_, length_); }
    std::int64_t position() const { return position_; }
    VariantIndex variant() const { return variant_; }
    // The hit's L bytes, as they were when it was found.
    std::vector<unsigned char>& block() { return block_; }

private:
    MultiMatcher* matcher_;
    std::int64_t length_;
    VariantSet active_;
    bool found_ = false;
    std::int64_t position_ = 0;
    VariantIndex variant_ = noVariant;
    std::int64_t lastCandidate_ = 0;  // of the hit's window, once found
    std::vector<unsigned char> block_;
};

}  // namespace vpatcher
