#include "patch/masked_search.h"

#include <algorithm>
#include <cstring>

std::int32_t findMasked(const PatchSet& set, const unsigned char* data, const unsigned char* pattern,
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

std::int16_t scanTarget(PatchSet& set, InputFile& stream, std::int64_t& offset, const ProgressMark& mark) {
    const std::size_t length = static_cast<std::size_t>(set.blockLength);
    unsigned char* firstHalf = set.window.data();
    unsigned char* secondHalf = firstHalf + length;
    std::int64_t base = offset;
    std::int64_t windows = 0;

    stream.seek(base);
    stream.read(firstHalf, length);
    for (;;) {
        std::size_t got = stream.read(secondHalf, length);
        if (windows % 100 == 0) mark();
        ++windows;
        for (std::int16_t v = 0; v < set.variantCount; ++v) {
            std::int32_t p = findMasked(set, firstHalf, set.templates[static_cast<std::size_t>(v)].data(),
                                        static_cast<std::int32_t>(length + got));
            if (p != -1) {
                offset = base + p;
                return v;
            }
        }
        std::memcpy(firstHalf, secondHalf, length);
        base += static_cast<std::int64_t>(length);
        if (got != length) break;
    }
    offset = -1;
    return -1;
}

int verifyMatch(PatchSet& set, InputFile& stream, Bytes& pattern, std::int64_t offset) {
    const std::size_t length = static_cast<std::size_t>(set.blockLength);
    unsigned char* block = set.window.data();
    stream.clearState();
    std::size_t got = stream.seek(offset) ? stream.read(block, length) : 0;
    for (std::size_t k = 0; k < length; ++k)
        if (set.mask[k] != 0) pattern[k] = block[k];
    if (got != length) return 0;
    return std::equal(pattern.begin(), pattern.begin() + static_cast<std::ptrdiff_t>(length), block) ? 1 : 0;
}

std::int16_t findInstance(PatchSet& set, InputFile& stream, std::int64_t& offset, const ProgressMark& mark) {
    std::int16_t variant = scanTarget(set, stream, offset, mark);
    if (variant >= 0 && verifyMatch(set, stream, set.templates[static_cast<std::size_t>(variant)], offset))
        return variant;
    offset = -1;
    return -1;
}
