// Exact search for a byte string in linear time and constant space, whatever
// the text (Crochemore and Perrin's two-way matching), with a skip over bytes
// that cannot end an occurrence.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vpatcher {

struct TwoWayNeedle {
    std::size_t length = 0;
    std::size_t split = 0;   // a critical factorisation: the right part starts here
    std::size_t period = 0;  // the shift after the right part matched
    bool periodic = false;   // the needle has that period; searches remember the matched prefix
    std::uint32_t skip[256] = {};  // distance from a byte's last occurrence to the needle's end
};

// Where a search goes on: the next alignment to try and how many leading
// needle bytes are known to match there.
struct TwoWayCursor {
    std::size_t next = 0;
    std::size_t memory = 0;
};

constexpr std::size_t twoWayNone = static_cast<std::size_t>(-1);

// Prepares the search for needle[0, length); length at least 1.
void prepareTwoWay(TwoWayNeedle& prepared, const unsigned char* needle, std::size_t length);

// The next occurrence of the needle in text[0, textLength) at or after the
// cursor, or twoWayNone. The cursor moves on so that the following call
// yields the occurrence after it.
std::size_t twoWayNext(const TwoWayNeedle& prepared, const unsigned char* needle, const unsigned char* text,
                       std::size_t textLength, TwoWayCursor& cursor);

}  // namespace vpatcher
