// From sample files to the blocks of a patch: each sample's block read or
// found, the mask learned from the differences, the templates.
#pragma once

#include "make/request.h"
#include "analysis/report.h"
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

// The part of the block by which a sample given without an offset is
// sought: from `from`, `length` bytes; 0 for the whole block.
struct BlockKey {
    std::size_t from = 0;
    std::size_t length = 0;
};

// Reads the block of every sample with an offset, learns the mask (a
// position where two samples of one variant differ is variable, and so is
// every --variable position), finds each sample given without an offset by
// a search of its file for its variant's key, reads its whole block there
// and learns from it too, and makes the templates. False with a message
// naming the file when a sample cannot be used.
bool makePatch(const MakeRequest& request, MadePatch& patch, std::string& fault, BlockKey key = {});

// The block of `length` bytes at the offset; false with the message naming
// the sample when the file holds none there.
bool readSampleBlock(const std::string& file, std::int64_t offset, std::size_t length, Bytes& block,
                     std::string& fault);

// Every place where the run's own search, each instance reported, finds one
// of the blocks in the file; `more` when there were too many to list.
struct BlocksFound {
    std::vector<InstanceReport> instances;
    bool more = false;
};
bool findBlocks(const std::string& file, const std::vector<Bytes>& blocks, const Bytes& mask,
                const std::vector<std::string>& designations, BlocksFound& found, std::string& fault);

// "100, 2000 and 3000": the first five offsets found, "and more" after them
// when there are more; each `back` bytes before the instance, for keys found
// that far into their blocks.
std::string offsetList(const std::vector<InstanceReport>& instances, bool more, std::size_t back = 0);

// Learns the mask from the samples' blocks: variable where a variant's
// samples differ from its first, or where the ranges say.
Bytes learnMask(const std::vector<std::vector<Bytes>>& blocksByVariant, std::size_t length,
                const std::vector<PositionRange>& variable);

// "8-11, 22-23": the variable positions, in ranges.
std::string positionList(const Bytes& mask);

}  // namespace vpatcher
