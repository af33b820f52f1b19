/*
 * Turns a block's recorded changes and its present bytes into a status, and a status into its word
 * and whether it counts as reverted. The table holds one row for each status, so a new one needs a
 * row here or it falls back to malformed.
 */
#include "check/revert_status.h"

#include <array>

namespace vpatcher {

namespace {

struct StatusRow {
    RevertStatus status;
    const char* word;
    bool reverted;
};

constexpr std::array statusRows{
    StatusRow{RevertStatus::Holds, "holds", true},
    StatusRow{RevertStatus::NoChange, "no-change", true},
    StatusRow{RevertStatus::Undone, "undone", true},
    StatusRow{RevertStatus::Changed, "changed", false},
    StatusRow{RevertStatus::Superseded, "superseded", true},
    StatusRow{RevertStatus::Missing, "missing", false},
    StatusRow{RevertStatus::Short, "short", false},
    StatusRow{RevertStatus::Unreadable, "unreadable", false},
    StatusRow{RevertStatus::Malformed, "malformed", false},
    StatusRow{RevertStatus::OtherPatch, "other-patch", false},
    StatusRow{RevertStatus::NotATarget, "not-a-target", false},
    StatusRow{RevertStatus::Ambiguous, "ambiguous", false},
    StatusRow{RevertStatus::Unreported, "unreported", false},
};

// A status outside the table reads as a malformed line.
StatusRow rowOf(RevertStatus status) {
    for (const StatusRow& row : statusRows)
        if (row.status == status) return row;
    return {RevertStatus::Malformed, "malformed", false};
}

}  // namespace

// The row is a temporary copy, but its word points to a string literal, so the returned pointer
// stays valid.
const char* statusWord(RevertStatus status) { return rowOf(status).word; }

bool reverted(RevertStatus status) { return rowOf(status).reverted; }

bool alreadyBack(RevertStatus status) { return status == RevertStatus::NoChange || status == RevertStatus::Undone; }

BlockVerdict classifyBlock(const std::vector<const ChangeLine*>& chain, const Bytes& now, bool reported) {
    BlockVerdict verdict;
    // Steps back while each line began from what the one before installed. A to B, then B to C
    // gives first 0; A to B, then X to C gives first 1, as something else changed the block in
    // between.
    verdict.first = chain.size() - 1;
    while (verdict.first > 0 && chain[verdict.first - 1]->after == chain[verdict.first]->before) --verdict.first;
    // Runs from the latest line down to `first` inclusive, so the latest match wins when two lines
    // installed the same bytes.
    for (std::size_t k = chain.size(); k-- > verdict.first;)
        if (now == chain[k]->after) {
            verdict.holding = k;
            break;
        }
    // Tested before the other cases: after A to B and B to A, a block holding A is no-change,
    // although it also matches the last installation.
    if (now == chain[verdict.first]->before)
        verdict.status = verdict.holding ? RevertStatus::NoChange : RevertStatus::Undone;
    else if (!verdict.holding)
        verdict.status = RevertStatus::Changed;
    else if (!reported)
        verdict.status = RevertStatus::Unreported;
    else
        verdict.status = RevertStatus::Holds;
    return verdict;
}

}  // namespace vpatcher
