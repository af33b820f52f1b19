// --from-pair: the change between two versions of one file, and the block
// around it that each file holds only once.
#pragma once

#include "make/request.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vpatcher {

struct PairFacts {
    std::int64_t first = 0, last = 0;  // the bytes that differ, both included
    std::int64_t size = 0;             // of either file
    std::int64_t start = 0;            // the block's offset in both files
    // The fewest bytes around the change that each file holds only once,
    // counting the blocks of both variants; none when even the longest block
    // is found again.
    std::optional<std::int64_t> uniqueLength;
    // Where in the block the unique part begins: further samples are sought
    // by it, so that they may differ elsewhere in the block.
    std::int64_t keyFrom = 0, keyLength = 0;
};

// The offset of a block of this length around the change: the change in its
// middle, as far as the file allows. Blocks of growing length each hold the
// shorter one.
std::int64_t pairBlockStart(const PairFacts& facts, std::int64_t length);

// Finds the range where ORIGINAL and CHANGED differ and the block around it:
// of --length bytes, or else the fewest bytes that each file holds only
// once. Sets the request's length and puts the block of each file first
// among its variant's samples. False with a message naming the file when
// the pair cannot make a patch.
bool pairSamples(MakeRequest& request, PairFacts& facts, std::string& fault);

}  // namespace vpatcher
