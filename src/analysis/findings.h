// The faults and remarks that the check reports, worded for patch authors.
#pragma once

#include "analysis/report.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vpatcher {

// Adds the findings about the patch set, its files and the targets to the
// report, in the order of its sections. Those about the entries are made
// while the entries are read again, by visitFindings.
void addFindings(Report& report);

// Hands every finding to visit in the order of the report's sections: those
// of the entries as the patch file is read anew, then the report's own.
// When the file no longer reads as it did (`changed`: in an earlier reading),
// an error says so after the entries' findings, and the result is true.
bool visitFindings(const Report& report, bool changed, const std::function<void(const Finding&)>& visit);

// The item behind a key's value: the last entry that set or tried to set
// it, else one that nearly names it (an unknown key differing only in case
// or blanks, or a skipped line or void entry holding "[KEY"). None when
// there is none.
struct ItemBehind {
    std::size_t line = 0;
    ReaderItem::Kind kind = ReaderItem::Kind::Entry;
    std::string key;  // Entry: the key as read
};
std::optional<ItemBehind> itemBehind(const Report& report, std::int16_t key);
// The line of that item, or 0.
std::size_t lineBehind(const Report& report, std::int16_t key);

// The findings of a report counted by severity, as an output visits them.
struct FindingTally {
    std::size_t errors = 0;
    std::size_t warnings = 0;
    std::size_t notes = 0;
    void count(const Finding& finding);
};

// The check's exit status for one patch: 1 when the run would stop or a
// finding is an error, or, with strict, a warning; 0 otherwise.
int checkStatus(const Report& report, const FindingTally& tally, bool strict);

}  // namespace vpatcher
