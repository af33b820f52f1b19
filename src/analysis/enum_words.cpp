/*
 * Holds the fixed words for the enums of the report, one constant table per enum, and hands them
 * out as spans. The type of the argument selects the enumWords overload, and through it the
 * templates enumWord and codeName find the table for whatever enum they are given. They walk the
 * rows and compare values, so a value without a row still compiles and gets the fallback row with
 * an empty code. The text functions at the end build on that lookup and fill in the reader's
 * limits where a text names one.
 */
#include "analysis/enum_words.h"

#include "ini/ini_reader.h"

#include <array>

namespace vpatcher {

namespace {

// Each table holds its enum's values in their order.
using Code = FindingCode;
// The texts are empty because a finding carries its own message, built with the names and numbers
// of the case. The array takes its size from the rows, so a new code needs a row here and no count
// to adjust; without the row its code would come out as an empty string.
constexpr std::array findingWords{
    EnumWord<Code>{Code::UnknownKey, "unknown-key", ""},
    EnumWord<Code>{Code::EmptyKey, "empty-key", ""},
    EnumWord<Code>{Code::NotConverted, "not-converted", ""},
    EnumWord<Code>{Code::VoidEntry, "void-entry", ""},
    EnumWord<Code>{Code::RestOfLineSkipped, "rest-of-line-skipped", ""},
    EnumWord<Code>{Code::LineBeginsWithBlank, "line-begins-with-blank", ""},
    EnumWord<Code>{Code::LineSkipped, "line-skipped", ""},
    EnumWord<Code>{Code::ByteOrderMark, "byte-order-mark", ""},
    EnumWord<Code>{Code::ControlByte, "control-byte", ""},
    EnumWord<Code>{Code::UnclosedEntry, "unclosed-entry", ""},
    EnumWord<Code>{Code::Overridden, "overridden", ""},
    EnumWord<Code>{Code::UnusedKey, "unused-key", ""},
    EnumWord<Code>{Code::BlankInValue, "blank-in-value", ""},
    EnumWord<Code>{Code::PatchChanged, "patch-changed", ""},
    EnumWord<Code>{Code::PatchOpen, "patch-open", ""},
    EnumWord<Code>{Code::PatchUtf16, "patch-utf16", ""},
    EnumWord<Code>{Code::NoTitle, "no-title", ""},
    EnumWord<Code>{Code::MissingEntry, "missing-entry", ""},
    EnumWord<Code>{Code::OutOfRange, "out-of-range", ""},
    EnumWord<Code>{Code::TemplateOpen, "template-open", ""},
    EnumWord<Code>{Code::TemplateLength, "template-length", ""},
    EnumWord<Code>{Code::TemplateRead, "template-read", ""},
    EnumWord<Code>{Code::MaskOpen, "mask-open", ""},
    EnumWord<Code>{Code::MaskRead, "mask-read", ""},
    EnumWord<Code>{Code::MaskShort, "mask-short", ""},
    EnumWord<Code>{Code::MaskLong, "mask-long", ""},
    EnumWord<Code>{Code::MaskAllVariable, "mask-all-variable", ""},
    EnumWord<Code>{Code::NeverReported, "never-reported", ""},
    EnumWord<Code>{Code::DestMaskNoMatch, "dest-mask-no-match", ""},
    EnumWord<Code>{Code::FolderUnreadable, "folder-unreadable", ""},
    EnumWord<Code>{Code::DestMaskFolderWildcard, "dest-mask-folder-wildcard", ""},
    EnumWord<Code>{Code::TargetOpen, "target-open", ""},
    EnumWord<Code>{Code::TargetRead, "target-read", ""},
    EnumWord<Code>{Code::RollbackPending, "rollback-pending", ""},
    EnumWord<Code>{Code::NoInstance, "no-instance", ""},
    EnumWord<Code>{Code::UnreportedInstances, "unreported-instances", ""},
    EnumWord<Code>{Code::ListingCut, "listing-cut", ""},
    EnumWord<Code>{Code::BytesCut, "bytes-cut", ""},
    EnumWord<Code>{Code::ReadBack, "read-back", ""},
    EnumWord<Code>{Code::SampleNotFound, "sample-not-found", ""},
    EnumWord<Code>{Code::BlockNotUnique, "block-not-unique", ""},
    EnumWord<Code>{Code::OneSample, "one-sample", ""},
};

// A severity's code is its text.
constexpr std::array severityWords{
    EnumWord<Severity>{Severity::Note, "note", "note"},
    EnumWord<Severity>{Severity::Warning, "warning", "warning"},
    EnumWord<Severity>{Severity::Error, "error", "error"},
};

using Fault = ConversionFault;
// None has no code but does have a text, the same one that faultText falls back to, so a message
// that puts the text in parentheses does not end up with an empty pair.
constexpr std::array faultWords{
    EnumWord<Fault>{Fault::None, "", "does not convert"},
    EnumWord<Fault>{Fault::NotANumber, "not-a-number", "not a decimal number"},
    EnumWord<Fault>{Fault::BeyondThirtyTwoBits, "beyond-32-bits", "the number does not fit in 32 bits"},
    EnumWord<Fault>{Fault::NotABooleanWord, "not-a-boolean", "not one of YES, NO, TRUE, FALSE"},
    EnumWord<Fault>{Fault::TooManyItems, "too-many-items", "more than 255 items"},
};

// "#" stands for the reader's limit that the text names.
constexpr std::array voidWords{
    EnumWord<VoidReason>{VoidReason::NoEquals, "no-equals", "no \"=\""},
    EnumWord<VoidReason>{VoidReason::KeyTooLong, "key-too-long", "the key is longer than # characters"},
    EnumWord<VoidReason>{VoidReason::CutAtLimit, "entry-limit", "cut at the #-character entry limit"},
};

using Fate = ReaderItem::Fate;
// Codes are distinct within a table, not across tables: \"overridden\", \"unknown-key\" and
// \"not-converted\" are finding codes as well, so a code has to be read together with the field it
// stands in.
constexpr std::array fateWords{
    EnumWord<Fate>{Fate::Stored, "stored", ""},
    EnumWord<Fate>{Fate::Overridden, "overridden", ""},
    EnumWord<Fate>{Fate::UnknownKey, "unknown-key", ""},
    EnumWord<Fate>{Fate::NotConverted, "not-converted", ""},
};

// Two codes differ from the names of their values: EndOfInput is \"end-of-file\", and Cut is
// \"entry-limit\", the same word that the void reason CutAtLimit has.
constexpr std::array endWords{
    EnumWord<EntryEnd>{EntryEnd::Bracket, "bracket", ""},
    EnumWord<EntryEnd>{EntryEnd::NextEntry, "next-entry", ""},
    EnumWord<EntryEnd>{EntryEnd::EndOfInput, "end-of-file", ""},
    EnumWord<EntryEnd>{EntryEnd::Cut, "entry-limit", ""},
};

using RunStop = RunOutcome::RunEnd;
// Here None has a real code, \"none\", unlike the None of the conversion faults and open failures,
// whose code is empty. Code that treats an empty string as \"nothing to tell\" cannot rely on that
// for this enum.
constexpr std::array stopWords{
    EnumWord<RunStop>{RunStop::None, "none", ""},
    EnumWord<RunStop>{RunStop::PatchNotFound, "patch-not-found", ""},
    EnumWord<RunStop>{RunStop::ParseError, "parse-error", ""},
    EnumWord<RunStop>{RunStop::FileError, "file-error", ""},
};

// The human texts of the causes come from the platform layer, which words
// the system's own reason too.
constexpr std::array causeWords{
    EnumWord<OpenFailure>{OpenFailure::None, "", ""},
    EnumWord<OpenFailure>{OpenFailure::Missing, "no-such-file", ""},
    EnumWord<OpenFailure>{OpenFailure::IsDirectory, "is-a-directory", ""},
    EnumWord<OpenFailure>{OpenFailure::NotRegular, "not-a-regular-file", ""},
    EnumWord<OpenFailure>{OpenFailure::PermissionDenied, "permission-denied", ""},
    EnumWord<OpenFailure>{OpenFailure::InUse, "in-use", ""},
    EnumWord<OpenFailure>{OpenFailure::Other, "other", ""},
};

}  // namespace

// The parameters have no names because only their type matters; the value passed is not looked at.
// The spans refer to tables that live as long as the program, so callers may keep them.
std::span<const EnumWord<FindingCode>> enumWords(FindingCode) { return findingWords; }
std::span<const EnumWord<Severity>> enumWords(Severity) { return severityWords; }
std::span<const EnumWord<ConversionFault>> enumWords(ConversionFault) { return faultWords; }
std::span<const EnumWord<VoidReason>> enumWords(VoidReason) { return voidWords; }
std::span<const EnumWord<ReaderItem::Fate>> enumWords(ReaderItem::Fate) { return fateWords; }
std::span<const EnumWord<EntryEnd>> enumWords(EntryEnd) { return endWords; }
std::span<const EnumWord<RunOutcome::RunEnd>> enumWords(RunOutcome::RunEnd) { return stopWords; }
std::span<const EnumWord<OpenFailure>> enumWords(OpenFailure) { return causeWords; }

// enumWord returns a copy of the row, but the pointer in it leads to a string literal and stays
// valid after the copy is gone.
const char* faultText(ConversionFault fault) { return enumWord(fault, "does not convert").text; }

// Puts the limit in place of the first \"#\", so a text can name one limit only. KeyTooLong takes
// keyLimit and any other reason with a mark takes entryLimit; the text for NoEquals has no mark
// and comes back unchanged. A value outside the table gets the wording of NoEquals.
std::string voidText(VoidReason reason) {
    std::string text = enumWord(reason, "no \"=\"").text;
    if (const std::size_t at = text.find('#'); at != std::string::npos)
        text.replace(at, 1, std::to_string(reason == VoidReason::KeyTooLong ? keyLimit : entryLimit));
    return text;
}

// No fallback is given, so a severity outside the table yields an empty string and not a null
// pointer.
const char* severityText(Severity severity) { return enumWord(severity).text; }

// A plain function over the template, for callers that need the code of a finding only; a code
// without a row comes back as an empty string.
const char* findingCodeName(FindingCode code) { return codeName(code); }

}  // namespace vpatcher
