// From sample files to the blocks of a patch: each sample's block read or
// found, the mask learned from the differences, the templates.
#pragma once

#include "make/request.h"
#include "patch/patch_set.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vpatcher {

struct Sample {
    std::string file;
    std::int64_t offset = 0;
    bool sought = false;  // given without an offset, found by a search
    Bytes block;
};

struct MadeVariant {
    std::string designation;
    std::vector<Sample> samples;
};

struct MadePatch {
    std::int16_t length = 0;
    std::vector<MadeVariant> variants;
    Bytes mask;                   // non-zero: variable
    std::vector<Bytes> templates; // zeros at the variable positions
};

// For --from-pair: the range where ORIGINAL and CHANGED differ, widened to
// the request's length (or the fewest bytes that hold it, which becomes the
// length), as one sample of each of the two variants. False with a message
// naming the file when the pair cannot make a patch.
bool pairSamples(MakeRequest& request, std::string& fault);

// Reads the block of every sample with an offset, learns the mask (a
// position where two samples of one variant differ is variable, and so is
// every --variable position), finds each sample given without an offset by
// a search of its file for its variant's block, and makes the templates.
// False with a message naming the file when a sample cannot be used.
bool makePatch(const MakeRequest& request, MadePatch& patch, std::string& fault);

// Learns the mask from the samples' blocks: variable where a variant's
// samples differ from its first, or where the ranges say.
Bytes learnMask(const std::vector<std::vector<Bytes>>& blocksByVariant, std::size_t length,
                const std::vector<PositionRange>& variable);

// "8-11, 22-23": the variable positions, in ranges.
std::string positionList(const Bytes& mask);

}  // namespace vpatcher
