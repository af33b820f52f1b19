// The scan of a target in large chunks, with the results of the window rules
// computed from offsets.
#pragma once

#include "patch/masked_search.h"
#include "patch/simd_level.h"

#include <cstdint>

// Reads the target forward from offset in chunks of up to 64 KiB (the first
// reads smaller, so that a hit near the start offset costs little) and
// searches every variant over each chunk, keeping the last L - 1 bytes of a
// chunk for blocks that straddle into the next. Same results and progress
// marks as the window scan described at scanTarget. Only a start with fewer
// than L bytes behind it uses the patch set's window, as that scan did (see
// matchLeftovers); otherwise the window is left alone. A failed read ends
// the scan with readFailed.
std::int16_t scanInChunks(PatchSet& set, InputFile& stream, std::int64_t& offset, const ProgressMarks& marks,
                          SimdLevel level);
