// The straightforward window scan, kept as the reference that the fast scan
// must agree with: it reads L bytes at a time into a window of 2 x L bytes
// and restarts the comparison at every position.
#pragma once

#include "driver/patch_set.h"
#include "patch/masked_search.h"
#include "platform/binary_file.h"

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
// them is reported (it never passes verification).
std::int16_t referenceScanTarget(PatchSet& set, InputFile& stream, std::int64_t& offset, const ProgressMark& mark);
