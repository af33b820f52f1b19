// The straightforward window scan, kept as the reference that the fast scan
// must agree with: it reads L bytes at a time into a window of 2 x L bytes
// and restarts the comparison at every position.
#pragma once

#include "driver/patch_set.h"
#include "patch/instance_search.h"
#include "platform/binary_file.h"

#include <algorithm>
#include <cstdint>

// The smallest p with 0 <= p <= length - L at which data matches the
// template under the patch set's mask; -1 when there is none.
std::int32_t referenceFindMasked(const PatchSet& set, const unsigned char* data, const unsigned char* pattern,
                                 std::int32_t length);

// Searches the target from offset in windows of L bytes laid from there,
// sliding the patch set's window: the earliest window holding any match wins,
// within it the lowest-numbered variant that matches anywhere in it, and that
// variant's leftmost match. When the first read delivers fewer than L bytes
// the window's first half keeps bytes from its earlier use, and a match on
// them is reported (it never passes verification). Any stream with seek and
// read as InputFile has them will do (the benchmark gives it a buffered one).
template <class Stream>
std::int16_t referenceScanWindows(PatchSet& set, Stream& stream, std::int64_t& offset, const ProgressMark& mark) {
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
            std::int32_t p = referenceFindMasked(set, firstHalf, set.templates[static_cast<std::size_t>(v)].data(),
                                                 static_cast<std::int32_t>(length + got));
            if (p != -1) {
                offset = base + p;
                return v;
            }
        }
        std::copy(secondHalf, secondHalf + length, firstHalf);
        base += static_cast<std::int64_t>(length);
        if (got != length) break;
    }
    offset = -1;
    return -1;
}

inline std::int16_t referenceScanTarget(PatchSet& set, InputFile& stream, std::int64_t& offset,
                                        const ProgressMark& mark) {
    return referenceScanWindows(set, stream, offset, mark);
}
