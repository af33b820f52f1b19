// A scan's progress marks: one per started hundred windows searched, handed
// over in batches as they fall due.
#pragma once

#include "scan/block_patterns.h"

#include <cstdint>

namespace vpatcher {

// One mark per started hundred of `windows`.
constexpr std::int64_t marksFor(std::int64_t windows) { return (windows + 99) / 100; }

class ProgressTally {
public:
    explicit ProgressTally(const ProgressMarks& marks) : marks_(marks) {}

    // The first `windows` windows are searched: hands over the marks due for
    // them that were not handed over yet, in one batch.
    void windowsSearched(std::int64_t windows) {
        const std::int64_t due = marksFor(windows);
        if (due <= written_) return;
        marks_(due - written_);
        written_ = due;
    }

    std::int64_t written() const { return written_; }

private:
    const ProgressMarks& marks_;
    std::int64_t written_ = 0;
};

}  // namespace vpatcher
