// A block against a template under the patch's mask: a non-zero mask byte
// marks a variable position, which matches any byte and keeps the target's
// own byte when a variant is installed. The scan's fast kernels have their
// own compares; every plain one is this.
#pragma once

#include <cstddef>

namespace vpatcher {

// Whether block equals pattern at every fixed position of the first length bytes.
bool maskedEqual(const unsigned char* mask, const unsigned char* block, const unsigned char* pattern,
                 std::size_t length);

// out = pattern at the fixed positions, found at the variable ones. out may
// be found itself.
void maskedMerge(const unsigned char* mask, const unsigned char* pattern, const unsigned char* found,
                 unsigned char* out, std::size_t length);

}  // namespace vpatcher
