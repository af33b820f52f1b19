// The second stage of the search: a candidate compared with a template in
// blocks, only at the fixed positions (each vector level has its kernel: see
// kernels/kernel_set.h).
#pragma once

#include <cstddef>

namespace vpatcher {

constexpr std::size_t compareBlockBytes = 32;

// The first block b in [from, to) at which data and pattern differ at a
// position whose care byte is 0xFF (bytes b * 32 to b * 32 + 31 of each);
// to when they agree there throughout. Care bytes are 0xFF or 0.
using BlockMismatchFinder = std::size_t (*)(const unsigned char* data, const unsigned char* pattern,
                                            const unsigned char* care, std::size_t from, std::size_t to);

}  // namespace vpatcher
