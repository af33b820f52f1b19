#include "reference/window_scan.h"

std::int32_t referenceFindMasked(const PatchSet& set, const unsigned char* data, const unsigned char* pattern,
                                 std::int32_t length) {
    const std::int32_t blockLength = set.blockLength;
    const unsigned char* mask = set.mask.data();
    std::int32_t i = 0;  // position in the pattern
    std::int32_t j = 0;  // position in data
    while (j < length) {
        unsigned char d = data[j++];
        if (d == pattern[i] || mask[i] != 0) {
            if (++i == blockLength) break;
        } else {
            j -= i;  // one byte after the start of the failed attempt
            i = 0;
            if (j + blockLength > length) break;
        }
    }
    return i == blockLength ? j - blockLength : -1;
}
