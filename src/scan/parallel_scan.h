// The scan of a large stretch of the data on several threads at once, each
// range of start positions searched through views of its own, with the
// outcome taken in file order as one thread would have found it.
#pragma once

#include "scan/byte_source.h"
#include "scan/multi_matcher.h"
#include "scan/scan_threads.h"
#include "scan/variants.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vpatcher {

struct ParallelOutcome {
    enum class Kind {
        Searched,  // no hit below `searched`: the scan goes on from there
        Found,     // the winning hit, settled
        Failed,    // a view that could not be read in full, before any hit
    };
    Kind kind = Kind::Searched;
    std::int64_t searched = 0;
    std::int64_t position = 0;  // Found: counted from the start offset, with
    VariantIndex variant = noVariant;
    std::vector<unsigned char> block;  // the L bytes found there
};

// Called with the number of windows searched so far, as the searched prefix
// grows: the scan writes the progress marks due.
using WindowsSearched = std::function<void(std::int64_t windows)>;

// Searches the start positions from `from` on (counted from the start
// offset, windows of L laid from there; the positions before it searched
// without a match) on up to threads.count threads, as far as the source's
// views reach, when that is at least threads.threshold positions; otherwise,
// or where the source has no views for other threads, it searches nothing
// (Searched at from). The ranges are cut at window boundaries, so that each
// thread settles the window rule within its own; the first range in file
// order that holds a hit, a failed view, or no view decides, and ranges
// behind it are given up. A range without a view, or without memory on its
// thread, leaves the search Searched up to it, as does a lack of memory for
// the threads: the scan's own thread goes on from there.
ParallelOutcome scanInParallel(const MultiMatcher& matcher, std::size_t length, ByteSource& source,
                               std::int64_t start, std::int64_t from, const ScanThreads& threads,
                               const WindowsSearched& progress);

}  // namespace vpatcher
