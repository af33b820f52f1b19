// Finding the patched block in a target: any template, its variable
// positions matching any byte.
#pragma once

#include "driver/patch_set.h"
#include "platform/binary_file.h"

#include <cstdint>
#include <functional>

// Called once per 100 windows searched, the first time before the first
// window: the run writes a progress mark.
using ProgressMark = std::function<void()>;
// The same marks handed over in batches as the scan goes on: the number due
// since the last call. One write per batch keeps a terminal from costing
// more than the scan itself.
using ProgressMarks = std::function<void(std::int64_t count)>;

// The smallest p with 0 <= p <= length - L at which data matches the
// template under the patch set's mask; -1 when there is none.
std::int32_t findMasked(const PatchSet& set, const unsigned char* data, const unsigned char* pattern,
                        std::int32_t length);

// The result of a scan or an instance search that a failed read of the
// target cut short: neither a hit nor a miss, as the bytes behind the failure
// are unknown. Offset is then -1.
constexpr std::int16_t readFailed = -2;

// Searches the target from offset as if in windows of L bytes laid from
// there, each holding the candidate start positions from its own start to
// the next window's start: the earliest window holding any match wins,
// within it the lowest-numbered variant that matches anywhere in it, and that
// variant's leftmost match. A mark is written before the first window and
// before every hundredth after it; the last window ends with the last start
// at which a whole block fits. With fewer than L bytes behind the start
// offset, those bytes go to the front of the window and the rest of it, left
// from its earlier use, makes up the single candidate at the start offset
// (which verification never confirms). Returns the variant and sets offset
// to the block's absolute offset, or returns -1 and sets offset to -1; any
// read that fails makes it readFailed, whatever was found before it.
std::int16_t scanTarget(PatchSet& set, InputFile& stream, std::int64_t& offset, const ProgressMarks& marks);
std::int16_t scanTarget(PatchSet& set, InputFile& stream, std::int64_t& offset, const ProgressMark& mark);

// One instance search: scanTarget from offset, then verifyMatch of its hit.
// Returns the confirmed variant with offset set to its block, or -1 with
// offset -1, or readFailed when the scan's reads or the verification's
// failed.
std::int16_t findInstance(PatchSet& set, InputFile& stream, std::int64_t& offset, const ProgressMarks& marks);
std::int16_t findInstance(PatchSet& set, InputFile& stream, std::int64_t& offset, const ProgressMark& mark);

// Reads the block at offset again into the window's first half and copies
// its bytes into the template's variable positions: 1 when L bytes arrived
// and they equal the template at every fixed position. A failed read leaves
// the stream failed().
int verifyMatch(PatchSet& set, InputFile& stream, Bytes& pattern, std::int64_t offset);
