// The fast search over one buffer in memory, for tests: the multi matcher
// with a single template.
#pragma once

#include <cstdint>
#include <span>

namespace vpatcher {

// The smallest p with 0 <= p <= length - L at which data matches the
// template under the mask (L = mask.size(), non-zero bytes variable); -1
// when there is none. Reads no byte of data at or beyond length.
std::int32_t findMasked(std::span<const unsigned char> mask, const unsigned char* data, const unsigned char* pattern,
                        std::int32_t length);

}  // namespace vpatcher
