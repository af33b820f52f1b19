#include "scan/two_way.h"
#include "scan/word_load.h"

#include <algorithm>
#include <cstring>

namespace vpatcher {

namespace {

// The first i in [from, to) with a[i] != b[i], or to.
std::size_t firstDifference(const unsigned char* a, const unsigned char* b, std::size_t from, std::size_t to) {
    std::size_t i = from;
    for (; i + 8 <= to; i += 8) {
        std::uint64_t differ = loadWord(a + i) ^ loadWord(b + i);
        if (differ != 0) return i + firstNonZeroByte(differ);
    }
    while (i < to && a[i] == b[i]) ++i;
    return i;
}

// Whether a[i] == b[i] for every i in [from, to), compared from the top down
// as the left part's check requires.
bool equalDownwards(const unsigned char* a, const unsigned char* b, std::size_t from, std::size_t to) {
    std::size_t i = to;
    while (i >= from + 8 && loadWord(a + i - 8) == loadWord(b + i - 8)) i -= 8;
    while (i > from && a[i - 1] == b[i - 1]) --i;
    return i == from;
}

struct Suffix {
    std::size_t start;
    std::size_t period;
};

// The lexicographically greatest suffix of the needle, under the byte order
// or its reverse, and that suffix's period.
Suffix maximalSuffix(const unsigned char* x, std::size_t length, bool reversed) {
    std::size_t best = 0;    // start of the best suffix so far
    std::size_t probe = 1;   // start of the suffix compared against it
    std::size_t k = 0;       // bytes of both found equal so far
    std::size_t period = 1;
    while (probe + k < length) {
        unsigned char a = x[probe + k];
        unsigned char b = x[best + k];
        if (a == b) {
            if (k + 1 == period) {
                probe += period;
                k = 0;
            } else {
                ++k;
            }
        } else if ((a < b) != reversed) {
            probe += k + 1;
            k = 0;
            period = probe - best;
        } else {
            best = probe;
            probe = best + 1;
            k = 0;
            period = 1;
        }
    }
    return {best, period};
}

}  // namespace

void prepareTwoWay(TwoWayNeedle& prepared, const unsigned char* needle, std::size_t length) {
    prepared.length = length;
    Suffix forward = maximalSuffix(needle, length, false);
    Suffix backward = maximalSuffix(needle, length, true);
    const Suffix& critical = forward.start >= backward.start ? forward : backward;
    prepared.split = critical.start;
    prepared.period = critical.period;
    prepared.periodic = prepared.split + prepared.period <= length &&
                        std::memcmp(needle, needle + prepared.period, prepared.split) == 0;
    if (!prepared.periodic) prepared.period = std::max(prepared.split, length - prepared.split) + 1;
    for (std::uint32_t& distance : prepared.skip) distance = static_cast<std::uint32_t>(length);
    for (std::size_t i = 0; i < length; ++i) prepared.skip[needle[i]] = static_cast<std::uint32_t>(length - 1 - i);
}

std::size_t twoWayNext(const TwoWayNeedle& prepared, const unsigned char* needle, const unsigned char* text,
                       std::size_t textLength, TwoWayCursor& cursor) {
    const std::size_t m = prepared.length;
    const std::size_t split = prepared.split;
    const std::size_t period = prepared.period;
    std::size_t j = cursor.next;
    std::size_t memory = cursor.memory;
    while (j <= textLength && textLength - j >= m) {
        const unsigned char* at = text + j;
        std::size_t skip = prepared.skip[at[m - 1]];
        if (skip != 0) {
            // With the needle's prefix of length memory known to match here
            // and the last byte not matching, the period rules out every
            // alignment before the one that moves that prefix past it.
            if (memory != 0) skip = std::max(skip, m - period);
            j += skip;
            memory = 0;
            continue;
        }
        std::size_t i = firstDifference(needle, at, std::max(split, memory), m - 1);
        if (i < m - 1) {
            j += i - split + 1;
            memory = 0;
            continue;
        }
        bool found = equalDownwards(needle, at, memory, std::max(split, memory));
        if (prepared.periodic) {
            cursor.next = j + period;
            cursor.memory = m - period;
        } else {
            cursor.next = j + period;
            cursor.memory = 0;
        }
        if (found) return j;
        j = cursor.next;
        memory = cursor.memory;
    }
    cursor.next = j;
    cursor.memory = memory;
    return twoWayNone;
}

}  // namespace vpatcher
