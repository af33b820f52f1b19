// Eight bytes from any address, as one word in the machine's byte order:
// compares of whole words need no alignment and no particular order.
#pragma once

#include <cstdint>
#include <cstring>

namespace vpatcher {

inline std::uint64_t loadWord(const unsigned char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

}  // namespace vpatcher
