// What a revert plan makes of each line of the change record, and the pure
// rule that tells it for the lines of one block from the bytes it holds now.
#pragma once

#include "patch/change_line.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace vpatcher {

enum class RevertStatus {
    Holds,       // holds what was installed: the plan reverts it
    NoChange,    // holds what was installed, which is what it held before
    Undone,      // holds what it held before the change again
    Changed,     // holds something else
    Superseded,  // a later line records a change of the same block
    Missing,
    Short,
    Unreadable,
    Malformed,
    OtherPatch,
    NotATarget,
    Ambiguous,
    Unreported,  // holds what was installed, but the run reports no instance there
};

// The word that the status lines show, such as "no-change".
const char* statusWord(RevertStatus status);
// Whether the plan reverts the line's change, or it needs nothing.
bool reverted(RevertStatus status);
// Whether the block already holds what it held before the change.
bool alreadyBack(RevertStatus status);

// What the block's last line comes to. `first` and `holding` index the
// block's lines: where its changes began (as far as each one changed what
// the one before it had installed), and the latest of them whose
// installation the block still holds.
struct BlockVerdict {
    RevertStatus status = RevertStatus::Changed;
    std::size_t first = 0;
    std::optional<std::size_t> holding;
};

// The lines of one block in record order, at least one; `now`, what the
// block holds; `reported`, whether the run reports an instance there.
BlockVerdict classifyBlock(const std::vector<const ChangeLine*>& chain, const Bytes& now, bool reported);

}  // namespace vpatcher
