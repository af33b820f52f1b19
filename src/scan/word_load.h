// Eight bytes from any address, as one word in the machine's byte order:
// compares of whole words need no alignment and no particular order. Where
// a bit of such a word lies says which byte it came from only through the
// byte order, which firstNonZeroByte takes into account.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vpatcher {

inline std::uint64_t loadWord(const unsigned char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The index (0 to 7) of the first of the eight bytes that loadWord took that
// is not zero in `word`, which is not zero: on a little-endian machine the
// first byte holds the low bits, on a big-endian one the high bits.
inline std::size_t firstNonZeroByte(std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<std::size_t>(std::countr_zero(word)) / 8;
    else
        return static_cast<std::size_t>(std::countl_zero(word)) / 8;
}

}  // namespace vpatcher
