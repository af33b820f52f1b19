// The faults and remarks that the check reports, worded for patch authors,
// and the short texts both outputs use for the reader's verdicts.
#pragma once

#include "check/report.h"

#include <cstdint>
#include <string>
#include <string_view>

// Adds every finding to the report, in the order of its sections.
void addFindings(Report& report);

// The record behind a key's value: the last entry that set or
// tried to set it, else one that nearly names it (an unknown key differing
// only in case or blanks, or a skipped line or void entry holding "[KEY").
// None when there is none.
const ReaderRecord* recordBehind(const Report& report, std::int16_t key);
// The line of that record, or 0.
std::size_t lineBehind(const Report& report, std::int16_t key);

const char* faultText(ConversionFault fault);
std::string voidText(VoidReason reason);
// The menu letter of a variant: "a" for variant 0.
std::string variantLetter(std::int16_t variant);
const char* severityText(Severity severity);

// A text as it can be shown on one line: control characters escaped as
// \xNN, and double quotes and backslashes too when it stands between
// quotes; at most `limit` characters of it, the rest counted.
std::string shown(std::string_view text, std::size_t limit = 80, bool betweenQuotes = true);
// The shown text between double quotes.
std::string quoted(std::string_view text);
