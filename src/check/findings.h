// The faults and remarks that the check reports, worded for patch authors,
// and the short texts both outputs use for the reader's verdicts.
#pragma once

#include "check/report.h"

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

// The record behind a key's value: the last entry that set or tried to set
// it, else one that nearly names it (an unknown key differing only in case
// or blanks, or a skipped line or void entry holding "[KEY"). None when
// there is none.
struct RecordBehind {
    std::size_t line = 0;
    ReaderRecord::Kind kind = ReaderRecord::Kind::Entry;
    std::string key;  // Entry: the key as read
};
std::optional<RecordBehind> recordBehind(const Report& report, std::int16_t key);
// The line of that record, or 0.
std::size_t lineBehind(const Report& report, std::int16_t key);

// Why a file cannot be opened, in a few words such as "no such file"; empty
// when the system does not say.
std::string causeText(const OpenCause& cause);
// " (no such file)", or nothing when the cause is not known.
std::string causeAside(const OpenCause& cause);

const char* faultText(ConversionFault fault);
std::string voidText(VoidReason reason);
// The menu letter of a variant: "a" for variant 0.
std::string variantLetter(std::int16_t variant);
const char* severityText(Severity severity);
// The finding's stable code, such as "template-length".
const char* findingCodeName(FindingCode code);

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

// A text as it can be shown on one line: control characters escaped as
// \xNN, and double quotes and backslashes too when it stands between
// quotes; at most `limit` characters of it, the rest counted.
std::string shown(std::string_view text, std::size_t limit = 80, bool betweenQuotes = true);
// The shown text between double quotes.
std::string quoted(std::string_view text);

}  // namespace vpatcher
