// The findings about the entries, made one item at a time as the patch
// file is read anew, and the pieces every finding is made of.
#pragma once

#include "analysis/report.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vpatcher {

// The name of a known key.
const std::string& findingKeyName(const Report& report, std::int16_t key);

void addFinding(std::vector<Finding>& findings, Severity severity, std::size_t line, FindingCode code,
                std::optional<std::string> key, std::string message, std::optional<std::string> file = std::nullopt);

// What the findings of one item need to know of those before it.
struct EarlierItems {
    bool any = false;
    ReaderItem::Kind kind = ReaderItem::Kind::Entry;  // of the one just before
    std::size_t line = 0;
    EntryEnd end = EntryEnd::Bracket;
    std::vector<std::size_t> valueLines;  // per key, the entry that holds its value so far; 0: none
};

// The findings of one item, added to out; earlier then holds it too.
void itemFindings(const Report& report, const ReaderItem& item, EarlierItems& earlier,
                    std::vector<Finding>& out);

}  // namespace vpatcher
