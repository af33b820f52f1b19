// What the search runs at one vector level of the processor: the candidate
// filter's kernels and the masked block compare. The levels this build
// holds stand in one table, best first; a run takes one and keeps it.
#pragma once

#include "scan/block_compare.h"
#include "scan/candidate_finder.h"

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace vpatcher {

struct KernelSet {
    const char* name;  // as tests and the bench show it: "avx2", "portable"...
    // Whether this processor runs the level's instructions.
    bool (*supported)();
    // The candidate kernel for a filter of `anchors` anchors (1 to
    // maxAnchors) that serves `variants` variants.
    CandidateFinder (*candidateFinder)(std::size_t anchors, std::size_t variants);
    BlockMismatchFinder mismatch;
};

// Every level this build holds, best first; the last one, plain C++, runs
// everywhere.
std::span<const KernelSet* const> kernelTable();

// The levels of the table this processor runs, in its order.
std::vector<const KernelSet*> supportedKernelSets();

// The first level of the table this processor runs.
const KernelSet& bestKernelSet();

// The level of the table with that name; nullptr when there is none.
const KernelSet* kernelSetNamed(std::string_view name);

}  // namespace vpatcher
