/*
 * Loops over parallel byte arrays in which a zero mask byte makes the pattern count.
 */
#include "words/masked_bytes.h"

namespace vpatcher {

bool maskedEqual(const unsigned char* mask, const unsigned char* block, const unsigned char* pattern,
                 std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (mask[i] == 0 && block[i] != pattern[i]) return false;
    return true;
}

void maskedMerge(const unsigned char* mask, const unsigned char* pattern, const unsigned char* found,
                 unsigned char* out, std::size_t length) {
    // found[i] is read before out[i] is written, so merging in place works.
    for (std::size_t i = 0; i < length; ++i) out[i] = mask[i] == 0 ? pattern[i] : found[i];
}

}  // namespace vpatcher
