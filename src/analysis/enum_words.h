// Each enum of the report once, in one table: the value, its stable code
// (the machine name that JSON shows and scripts match) and, where it has a
// fixed one, its text for people. An output asks here and never words an
// enum itself.
#pragma once

#include "analysis/report.h"

#include <span>
#include <string>

namespace vpatcher {

template <class Enum>
struct EnumWord {
    Enum value;
    const char* code;  // "" where the value has no stable code (such as "none at all")
    const char* text;  // "" where the output words it with the report's facts
};

std::span<const EnumWord<FindingCode>> enumWords(FindingCode);
std::span<const EnumWord<Severity>> enumWords(Severity);
std::span<const EnumWord<ConversionFault>> enumWords(ConversionFault);
std::span<const EnumWord<VoidReason>> enumWords(VoidReason);
std::span<const EnumWord<ReaderItem::Fate>> enumWords(ReaderItem::Fate);
std::span<const EnumWord<EntryEnd>> enumWords(EntryEnd);
std::span<const EnumWord<RunOutcome::RunEnd>> enumWords(RunOutcome::RunEnd);
std::span<const EnumWord<OpenFailure>> enumWords(OpenFailure);

// The row of a value; a value outside the table (from a cast) gets the
// fallback row, with no code and `fallbackText`.
template <class Enum>
EnumWord<Enum> enumWord(Enum value, const char* fallbackText = "") {
    for (const EnumWord<Enum>& word : enumWords(value))
        if (word.value == value) return word;
    return {value, "", fallbackText};
}

// The stable code of a value, such as "template-length".
template <class Enum>
const char* codeName(Enum value) {
    return enumWord(value).code;
}

// The human texts, as both outputs and vpatch-make show them.
const char* faultText(ConversionFault fault);
std::string voidText(VoidReason reason);
const char* severityText(Severity severity);
// The finding's stable code, such as "template-length".
const char* findingCodeName(FindingCode code);

}  // namespace vpatcher
