/*
 * Turns the items of a patch file, one after another, into findings with a severity, a line and a
 * message. itemFindings is the way in: it picks the helper for the item's kind and afterwards
 * records the item in EarlierItems. The helpers read that record before it changes, so they see
 * only what came before. Items must therefore arrive in file order, with the same EarlierItems
 * passed each time and its valueLines already holding one element per key.
 */
#include "analysis/entry_findings.h"

#include "analysis/enum_words.h"
#include "analysis/shown_text.h"
#include "ini/ini_reader.h"
#include "patch/patch_set.h"
#include "words/hex.h"
#include "words/shown_text.h"

namespace vpatcher {

// The number is used as an index unchecked, and a negative one would turn into a huge index, so
// callers must pass a known key. The reference points into the report and lives only as long as
// its keyNames.
const std::string& findingKeyName(const Report& report, std::int16_t key) {
    return report.keyNames[static_cast<std::size_t>(key)];
}

// The fields of Finding stand in another order than the parameters, so the braces below must
// follow the struct.
void addFinding(std::vector<Finding>& findings, Severity severity, std::size_t line, FindingCode code,
                std::optional<std::string> key, std::string message, std::optional<std::string> file) {
    findings.push_back({severity, line, std::move(message), code, std::move(key), std::move(file)});
}

namespace {

using Optional = std::optional<std::string>;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The values that the run shows on the terminal: the title, the
// designations in the menu, and DEST_MASK in its messages.
bool shownToUser(std::int16_t key) {
    // The range test is half open, from the first designation to the one before
    // keyDesig(maxVariantCount). It holds only while no other kind of key has a number in between.
    return key == keyTitle || key == keyDestMask || (key >= keyDesig(0) && key < keyDesig(maxVariantCount));
}

// The first byte that a terminal takes as a command; a tab only moves on.
std::optional<unsigned char> controlByte(std::string_view text) {
    // The cast comes first because char may be signed, and a byte of 0x80 or more would otherwise
    // be compared as a negative number.
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (isControlByte(byte) && byte != '\t') return byte;
    }
    return std::nullopt;
}

std::string byteName(unsigned char byte) {
    std::string name = "\\x";
    appendHexByte(name, byte);
    if (byte == 0x1B) name += " (ESC)";
    return name;
}

// One entry can yield several findings: those of its fate, then one more if it was not closed.
// Stored and overridden entries share the checks of the value, since both were accepted when read.
void entryFindings(const Report& report, const ReaderItem& item, const EarlierItems& earlier,
                   std::vector<Finding>& out) {
    const std::size_t line = item.line;
    switch (item.fate) {
    case ReaderItem::Fate::Stored:
    case ReaderItem::Fate::Overridden: {
        const std::string& key = findingKeyName(report, item.keyNumber);
        if (item.fate == ReaderItem::Fate::Overridden)
            addFinding(out, Severity::Note, line, FindingCode::Overridden, key,
                key + " is set again on line " + std::to_string(item.overriddenBy) + ", which overrides this value");
        // The count is read without a test, so an item may be marked unused only when the report
        // has a variant count.
        if (item.unused)
            addFinding(out, Severity::Note, line, FindingCode::UnusedKey, key,
                key + " is not used: NR_FILES is " + std::to_string(*report.patchSet.variantCount));
        if (shownToUser(item.keyNumber))
            if (std::optional<unsigned char> control = controlByte(item.value))
                addFinding(out, Severity::Warning, line, FindingCode::ControlByte, key,
                    "the value of " + key + " holds the control byte " + byteName(*control) +
                        ", which the run writes to the terminal as it is: it can move the cursor, change colours "
                        "or clear the screen");
        // The test for an empty value must stand before front() and back(), which need at least
        // one character. A value with blanks at both ends gets one finding, which says \"begins\".
        if (item.stored.tag == ValueType::String && !item.value.empty() &&
            (isBlank(item.value.front()) || isBlank(item.value.back())))
            addFinding(out, Severity::Note, line, FindingCode::BlankInValue, key,
                "the value of " + key + " " + (isBlank(item.value.front()) ? "begins" : "ends") +
                    " with a blank, which belongs to the value");
        break;
    }
    case ReaderItem::Fate::UnknownKey:
        // The empty key is tested first, so it gets its own code and no suggestion of a near name.
        if (item.key.empty())
            addFinding(out, Severity::Warning, line, FindingCode::EmptyKey, item.key, "entry with an empty key ignored");
        else if (!item.nearestKey.empty())
            addFinding(out, Severity::Warning, line, FindingCode::UnknownKey, item.key,
                "unknown key " + quoted(item.key) + " ignored: did you mean " + item.nearestKey +
                    "? Keys match exactly, letter case and blanks included");
        else
            addFinding(out, Severity::Warning, line, FindingCode::UnknownKey, item.key,
                "unknown key " + quoted(item.key) + " ignored");
        break;
    case ReaderItem::Fate::NotConverted: {
        const std::string& key = findingKeyName(report, item.keyNumber);
        std::string message = "value " + quoted(item.value) + " of " + key + " does not convert (" +
                              faultText(item.fault) + "): the entry is ignored";
        if (std::size_t kept = earlier.valueLines[static_cast<std::size_t>(item.keyNumber)])
            message += ", and " + key + " keeps the value of line " + std::to_string(kept);
        addFinding(out, Severity::Warning, line, FindingCode::NotConverted, key, message);
        break;
    }
    }
    // An unknown key has no number, so the finding then carries the key as it was written. Entries
    // that ended at a bracket or were cut at the limit add nothing here.
    const Optional entryKey = item.keyNumber >= 0 ? Optional(findingKeyName(report, item.keyNumber)) : Optional(item.key);
    if (item.end == EntryEnd::NextEntry)
        addFinding(out, Severity::Note, line, FindingCode::UnclosedEntry, entryKey,
            "entry not closed by \"]\": it ends where the next \"[\" begins, so its value is " + quoted(item.value));
    else if (item.end == EntryEnd::EndOfInput)
        addFinding(out, Severity::Note, line, FindingCode::UnclosedEntry, entryKey,
            "entry not closed by \"]\" before the end of the file");
}

void skippedLineFindings(const ReaderItem& item, const EarlierItems& earlier, std::vector<Finding>& out) {
    // The order of the tests decides the code. In \"[A=1] [B=2]\" the rest \" [B=2]\" also begins
    // with a blank, but it follows a closed entry on its line and so is reported as the rest of
    // that line. A line \"  [A=1]\" of its own gives first = 2 and is reported for its blank.
    std::size_t first = item.text.find_first_not_of(" \t");
    // The line number alone would not do: the item just before must be an entry that its own
    // bracket closed.
    bool afterEntry = earlier.any && earlier.kind == ReaderItem::Kind::Entry && earlier.line == item.line &&
                      earlier.end == EntryEnd::Bracket;
    if (afterEntry)
        addFinding(out, Severity::Warning, item.line, FindingCode::RestOfLineSkipped, std::nullopt,
            "the rest of the line after an entry is skipped, entries in it included: " + quoted(item.text) +
                "; a further entry must follow the \"]\" at once");
    else if (item.line == 1 && item.text.rfind("\xEF\xBB\xBF", 0) == 0)
        addFinding(out, Severity::Warning, item.line, FindingCode::ByteOrderMark, std::nullopt,
            "line skipped, entries in it included: it begins with a UTF-8 byte order mark (the bytes EF BB BF, as "
            "Notepad writes it), not with \"[\"; save the file without it: " + quoted(item.text));
    else if (first != std::string::npos && first > 0 && item.text[first] == '[')
        addFinding(out, Severity::Warning, item.line, FindingCode::LineBeginsWithBlank, std::nullopt,
            "line skipped, entries in it included: it begins with a blank, not with \"[\": " + quoted(item.text));
    else
        addFinding(out, Severity::Note, item.line, FindingCode::LineSkipped, std::nullopt,
            "line skipped although it holds a \"[\": only a line that begins with \"[\" holds entries: " +
                quoted(item.text));
}

}  // namespace

// Adds to out and leaves what is there, so one list can collect the findings of the whole file.
void itemFindings(const Report& report, const ReaderItem& item, EarlierItems& earlier,
                    std::vector<Finding>& out) {
    switch (item.kind) {
    case ReaderItem::Kind::Entry:
        entryFindings(report, item, earlier, out);
        if (item.fate == ReaderItem::Fate::Stored || item.fate == ReaderItem::Fate::Overridden)
            earlier.valueLines[static_cast<std::size_t>(item.keyNumber)] = item.line;
        break;
    case ReaderItem::Kind::VoidEntry: {
        std::string message = "void entry " + quoted(item.text) + ": " + voidText(item.voidReason) +
                              "; nothing is set";
        if (item.voidReason == VoidReason::CutAtLimit)
            message += ", and the text after the cut is read as if it began a line";
        addFinding(out, Severity::Warning, item.line, FindingCode::VoidEntry, std::nullopt, message);
        break;
    }
    case ReaderItem::Kind::SkippedLine:
        skippedLineFindings(item, earlier, out);
        break;
    }
    // Recorded for each kind of item, so a void entry or a skipped line in between ends the
    // \"after an entry\" case. The end is looked at only when the kind is Entry.
    earlier.any = true;
    earlier.kind = item.kind;
    earlier.line = item.line;
    earlier.end = item.end;
}

}  // namespace vpatcher
