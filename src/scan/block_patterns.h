// What a scan seeks, and how it tells of its progress.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace vpatcher {

// The block of L bytes sought, in several variants, each with its template,
// under a common mask whose non-zero bytes mark variable positions (which
// match any byte). Only read: a search never changes them.
struct BlockPatterns {
    // Variant v's template is templates[v]; each holds at least length bytes.
    std::span<const std::vector<unsigned char>> templates;
    // At least length bytes; non-zero bytes mark the variable positions.
    std::span<const unsigned char> mask;
    std::size_t length = 0;  // L; with 0 nothing is ever found
};

// Called once per 100 windows searched, the first time before the first
// window: the run writes a progress mark.
using ProgressMark = std::function<void()>;
// The same marks handed over in batches as the scan goes on: the number due
// since the last call. One write per batch keeps a terminal from costing
// more than the scan itself.
using ProgressMarks = std::function<void(std::int64_t count)>;

}  // namespace vpatcher
