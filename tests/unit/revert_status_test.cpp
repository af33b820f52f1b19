// What a revert plan makes of the lines of one block from the bytes it holds
// now: chains of changes, bytes put back by hand, blocks changed since.
#include "check/revert_status.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vpatcher {
namespace {

// One byte stands for a whole block's content, so a chain such as {A, B}, {B, C} can be read as
// letters.
const Bytes A{'A'}, B{'B'}, C{'C'}, D{'D'};

// One installation into the block. A chain is unbroken as long as each change's before equals the
// after of the previous one.
struct Change {
    Bytes before;
    Bytes after;
};

struct BlockCase {
    const char* name;
    std::vector<Change> chain;
    Bytes now;
    bool reported;
    RevertStatus status;
    // Index of the change where the unbroken end of the chain starts: 1 for {A, B}, {C, D},
    // because C is not the B left before it. Bytes known only from ahead of that index give
    // Changed.
    std::size_t first;
    // Index of the change whose after the block holds now, or none for Undone and Changed. The
    // latest match wins over the starting bytes: {A, B}, {B, A} holding A gives 1 and NoChange,
    // not Undone.
    std::optional<std::size_t> holding;
};

// With reported false, a block still held becomes Unreported, while one already put back stays
// Undone, since nothing has to be written there.
const BlockCase blockCases[] = {
    {"installed and still held", {{A, B}}, B, true, RevertStatus::Holds, 0, 0},
    {"put back by hand", {{A, B}}, A, true, RevertStatus::Undone, 0, std::nullopt},
    {"installed what it held", {{A, A}}, A, true, RevertStatus::NoChange, 0, 0},
    {"changed since", {{A, B}}, C, true, RevertStatus::Changed, 0, std::nullopt},
    {"held, but the run reports none there", {{A, B}}, B, false, RevertStatus::Unreported, 0, 0},
    {"put back: no instance needed", {{A, B}}, A, false, RevertStatus::Undone, 0, std::nullopt},
    {"a chain, the last installation held", {{A, B}, {B, C}}, C, true, RevertStatus::Holds, 0, 1},
    {"a chain, an earlier installation held", {{A, B}, {B, C}}, B, true, RevertStatus::Holds, 0, 0},
    {"a chain put back to its start", {{A, B}, {B, C}}, A, true, RevertStatus::Undone, 0, std::nullopt},
    {"a chain back where it began", {{A, B}, {B, A}}, A, true, RevertStatus::NoChange, 0, 1},
    {"a broken chain starts after the break", {{A, B}, {C, D}}, D, true, RevertStatus::Holds, 1, 1},
    {"before the break does not count", {{A, B}, {C, D}}, B, true, RevertStatus::Changed, 1, std::nullopt},
    {"what it held before the break", {{A, B}, {C, D}}, C, true, RevertStatus::Undone, 1, std::nullopt},
    {"three, broken after the first", {{A, B}, {C, D}, {D, A}}, D, true, RevertStatus::Holds, 1, 1},
};

TEST(RevertBlock, VerdictFromTheBytesItHoldsNow) {
    for (const BlockCase& test : blockCases) {
        std::vector<ChangeLine> lines;
        for (const Change& change : test.chain) {
            ChangeLine& line = lines.emplace_back();
            line.before = change.before;
            line.after = change.after;
        }
        // Pointers are taken only once lines is complete, because a growing vector may move its
        // elements and leave earlier pointers dangling.
        std::vector<const ChangeLine*> chain;
        for (const ChangeLine& line : lines) chain.push_back(&line);
        const BlockVerdict verdict = classifyBlock(chain, test.now, test.reported);
        // Compared as words so that a failure prints readable names; the std::string makes it a
        // comparison of text, not of pointers.
        EXPECT_EQ(statusWord(verdict.status), std::string(statusWord(test.status))) << test.name;
        EXPECT_EQ(verdict.first, test.first) << test.name;
        EXPECT_EQ(verdict.holding, test.holding) << test.name;
    }
}

// The words are what the status lines show and scripts match.
TEST(RevertBlock, StatusWordsAndWhatTheyCountAs) {
    struct Row {
        RevertStatus status;
        const char* word;
        bool reverted;
    };
    const Row rows[] = {
        {RevertStatus::Holds, "holds", true},           {RevertStatus::NoChange, "no-change", true},
        {RevertStatus::Undone, "undone", true},         {RevertStatus::Changed, "changed", false},
        {RevertStatus::Superseded, "superseded", true}, {RevertStatus::Missing, "missing", false},
        {RevertStatus::Short, "short", false},          {RevertStatus::Unreadable, "unreadable", false},
        {RevertStatus::Malformed, "malformed", false},  {RevertStatus::OtherPatch, "other-patch", false},
        {RevertStatus::NotATarget, "not-a-target", false}, {RevertStatus::Ambiguous, "ambiguous", false},
        {RevertStatus::Unreported, "unreported", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(std::string(statusWord(row.status)), row.word);
        EXPECT_EQ(reverted(row.status), row.reverted) << row.word;
        // Narrower than reverted: Holds and Superseded count as reverted too, but not as already
        // back.
        EXPECT_EQ(alreadyBack(row.status), row.status == RevertStatus::NoChange || row.status == RevertStatus::Undone)
            << row.word;
    }
}

}  // namespace
}  // namespace vpatcher
