// The straightforward window scan, kept as the reference that the fast scan
// must agree with: it reads L bytes at a time into a window of 2 x L bytes
// and restarts the comparison at every position.
#pragma once

#include "scan/block_search.h"
#include "scan/byte_source.h"

#include <cstdint>

namespace vpatcher {

// The smallest p with 0 <= p <= length - L at which data matches the
// template under the mask (L bytes, non-zero at variable positions); -1 when
// there is none.
std::int32_t referenceFindMasked(const unsigned char* mask, std::int32_t blockLength, const unsigned char* data,
                                 const unsigned char* pattern, std::int32_t length);

// Searches the source from offset start in windows of L bytes laid from
// there, sliding its window: the earliest window holding any match wins,
// within it the lowest-numbered variant that matches anywhere in it, and that
// variant's leftmost match. Fewer than L bytes behind the start find
// nothing. A read that fails makes it ReadError.
ScanResult referenceScanWindows(const BlockPatterns& patterns, ByteSource& source, std::int64_t start,
                                const ProgressMark& mark);

// Reads the block at offset again: Found with its bytes when L bytes arrived
// and they equal the variant's template at every fixed position.
ScanResult referenceVerifyBlock(const BlockPatterns& patterns, ByteSource& source, VariantIndex variant,
                                std::int64_t offset);

// The scan, then the verification of its hit.
ScanResult referenceFindBlock(const BlockPatterns& patterns, ByteSource& source, std::int64_t start,
                              const ProgressMark& mark);

}  // namespace vpatcher
