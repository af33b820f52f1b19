/*
 * Turns a change into one line of tab-separated text and reads such lines back. formatChangeLine
 * escapes paths and designations, so that a tab or line end inside a name cannot pass for a
 * separator. parseChangeLine splits a line at its tabs, chooses a version's reader by the first
 * field and returns either the fields or a fault text, where an empty fault means the line holds.
 * ChangeLineReader gathers bytes into a line across calls of feed, passes each finished line to
 * parseChangeLine, and needs finish after the last piece.
 */
#include "patch/change_line.h"

#include "words/hex.h"
#include "words/menu_letters.h"
#include "words/shown_text.h"

#include <optional>

namespace vpatcher {

namespace {

// No record line is longer: thirteen fields, two of them 32767 bytes in hex,
// two paths.
constexpr std::size_t lineLimit = std::size_t{1} << 20;

bool isDigit(char c) { return c >= '0' && c <= '9'; }



// Keeps the last two decimal digits and pads with a zero: 7 gives "07", 123 gives "23".
std::string twoDigits(unsigned value) {
    return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}


// Takes the lowest three bits at a time and puts each digit in front, then pads to four: 0644
// gives "0644", 04755 gives "4755". The loop body runs once even for 0, which ends as "0000".
std::string octal(std::uint32_t mode) {
    std::string text;
    do {
        text.insert(text.begin(), static_cast<char>('0' + (mode & 7)));
        mode >>= 3;
    } while (mode != 0);
    while (text.size() < 4) text.insert(text.begin(), '0');
    return text;
}

// 2026-12-24T08:40:00Z, the year with four digits or more.
bool isUtcTime(std::string_view text) {
    std::size_t year = 0;
    while (year < text.size() && isDigit(text[year])) ++year;
    // The year may be longer than four digits, so its length is found first and the rest is
    // compared with a fixed shape. Only the shape counts: a month of 99 passes.
    if (year < 4) return false;
    const std::string_view rest = text.substr(year);
    const std::string_view shape = "-dd-ddTdd:dd:ddZ";
    if (rest.size() != shape.size()) return false;
    for (std::size_t i = 0; i < rest.size(); ++i)
        if (shape[i] == 'd' ? !isDigit(rest[i]) : rest[i] != shape[i]) return false;
    return true;
}

std::optional<std::int64_t> decimal(std::string_view text) {
    // Eighteen digits at most keep the value below 10^18, which fits in 64 bits, so the loop needs
    // no overflow check. A sign is no digit and is refused.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Permission bits: three to five octal digits, no file type.
std::optional<std::uint32_t> mode(std::string_view text) {
    if (text.size() < 3 || text.size() > 5) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '7') return std::nullopt;
        value = value * 8 + static_cast<std::uint32_t>(c - '0');
    }
    // Five digits are accepted for the sake of a leading zero: "04755" passes, while "10000" is
    // 4096, one above 07777, and fails here.
    if (value > 07777) return std::nullopt;
    return value;
}


// Counts from a, so "c" gives 2. The letter x gives noVariant like any malformed field, so callers
// need a single test.
VariantIndex letterOf(std::string_view text) {
    return text.size() == 1 && text[0] >= 'a' && text[0] <= 'z' && text[0] != 'x' ? text[0] - 'a' : noVariant;
}

// A field quoted in a fault, escaped, at most its first 80 bytes.
std::string quotedField(std::string_view text) {
    constexpr std::size_t limit = 80;
    std::string quoted(1, '"');
    // Cut before escaping, so the limit counts bytes of the field itself and no escape sequence is
    // split. The quoted text can come out longer than 80 characters.
    quoted += escapeField(text.substr(0, limit));
    if (text.size() > limit) quoted += "... (" + std::to_string(text.size()) + " characters)";
    quoted += '"';
    return quoted;
}

// Gives one field more than there are tabs, empty ones included: "a\t\tb" gives "a", "" and "b".
// Even empty text gives one field, so the first may be read without a check. The views point into
// the text and last no longer than it does.
std::vector<std::string_view> splitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = text.find('\t', start);
        fields.push_back(text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

std::string fieldCount(std::size_t count, std::size_t wanted) {
    return std::to_string(count) + (count == 1 ? " field" : " fields") + " separated by tabs, not " +
           std::to_string(wanted);
}

// The fields both versions share, from the offset on: offset, found letter
// and name, installed letter and name, before, after. Empty when they hold.
std::string readBlockFields(const std::vector<std::string_view>& fields, std::size_t first, bool escaped,
                            ChangeLine& change) {
    // Reads seven fields from `first` on without checking the count, so the caller must have done
    // that: version 1 passes 2 and uses fields 2 to 8, version 2 passes 4 and uses 4 to 10.
    const std::optional<std::int64_t> offset = decimal(fields[first]);
    change.found = letterOf(fields[first + 1]);
    change.installed = letterOf(fields[first + 3]);
    std::optional<Bytes> before = bytesFromHex(fields[first + 5]);
    std::optional<Bytes> after = bytesFromHex(fields[first + 6]);
    if (!offset) return "the offset " + quotedField(fields[first]) + " is not a decimal number";
    if (change.found == noVariant)
        return "the variant found, " + quotedField(fields[first + 1]) + ", is not a variant letter";
    // Version 1 names are copied as they stand. The comma expression assigns the name and then
    // yields false, so that branch reports no fault.
    if (escaped ? !unescapeField(fields[first + 2], change.foundName) : (change.foundName = fields[first + 2], false))
        return "the designation of the variant found is not escaped as the record escapes it";
    if (change.installed == noVariant)
        return "the variant installed, " + quotedField(fields[first + 3]) + ", is not a variant letter";
    if (escaped ? !unescapeField(fields[first + 4], change.installedName)
                : (change.installedName = fields[first + 4], false))
        return "the designation of the variant installed is not escaped as the record escapes it";
    if (!before) return "the bytes before are not hexadecimal bytes";
    if (!after) return "the bytes after are not hexadecimal bytes";
    if (before->size() != after->size()) return "the bytes before and after differ in length";
    // Offset and bytes are stored once everything has passed. The letters and names are already in
    // `change` by then, so after a fault it is partly filled and must not be used.
    change.offset = *offset;
    change.before = std::move(*before);
    change.after = std::move(*after);
    return {};
}

// The count is checked before any field is touched, as the indexing below relies on it. The target
// is taken as printed, without unescaping, because a backslash in it has no special meaning in
// this version.
std::string readVersion1(const std::vector<std::string_view>& fields, ChangeLine& change) {
    change.version = 1;
    if (fields.size() != 9) return fieldCount(fields.size(), 9);
    if (!isUtcTime(fields[0]))
        return "the time " + quotedField(fields[0]) + " is not a UTC time such as 2026-12-24T08:40:00Z";
    if (fields[1].empty()) return "no target path";
    change.time = fields[0];
    change.target = fields[1];
    return readBlockFields(fields, 2, false, change);
}

// Field 0 is the tag that chose this reader, so the time is in field 1. An empty patch path is
// accepted, an empty target path is not.
std::string readVersion2(const std::vector<std::string_view>& fields, ChangeLine& change) {
    change.version = 2;
    if (fields.size() != 13) return fieldCount(fields.size(), 13);
    if (!isUtcTime(fields[1]))
        return "the time " + quotedField(fields[1]) + " is not a UTC time such as 2026-12-24T08:40:00Z";
    if (fields[2].empty()) return "no target path";
    if (!unescapeField(fields[2], change.target)) return "the target path is not escaped as the record escapes it";
    if (!unescapeField(fields[3], change.patch))
        return "the patch INI file's path is not escaped as the record escapes it";
    change.time = fields[1];
    // The permission bits lie behind the shared block fields, so they are read last, and a fault
    // in the block fields is the one reported.
    if (std::string fault = readBlockFields(fields, 4, true, change); !fault.empty()) return fault;
    const std::optional<std::uint32_t> before = mode(fields[11]), after = mode(fields[12]);
    if (!before) return "the permission bits before, " + quotedField(fields[11]) + ", are not octal bits";
    if (!after) return "the permission bits after, " + quotedField(fields[12]) + ", are not octal bits";
    change.modeBefore = *before;
    change.modeAfter = *after;
    return {};
}

}  // namespace

std::string escapeField(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Tab and line end have short forms and must be tested before the general control byte
        // case, since unescapeField refuses their \x forms. The backslash is doubled so that a
        // name holding a real backslash followed by t does not come back as a tab.
        if (c == '\t') {
            escaped += "\\t";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\\') {
            escaped += "\\\\";
        } else if (isControlByte(byte)) {
            escaped += "\\x";
            appendHexByte(escaped, byte);
        } else {
            escaped.push_back(c);
        }
    }
    return escaped;
}

// Accepts just one spelling for each text, so two fields are equal exactly when their texts are.
// `text` is cleared first, so `field` must not be a view into it, and after false it holds the
// part decoded so far.
bool unescapeField(std::string_view field, std::string& text) {
    text.clear();
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (isControlByte(static_cast<unsigned char>(c))) return false;
        if (c != '\\') {
            text.push_back(c);
            continue;
        }
        // Steps on to the character after the backslash. A backslash that ends the field has none
        // and is malformed.
        if (++i == field.size()) return false;
        switch (field[i]) {
        case 't': text.push_back('\t'); break;
        case 'n': text.push_back('\n'); break;
        case '\\': text.push_back('\\'); break;
        case 'x': {
            // Both digits must lie inside the field: for "\x0", i is 1 and the size 3, so 3 >= 3
            // refuses it.
            if (i + 2 >= field.size()) return false;
            const int high = hexDigitValue(field[i + 1]), low = hexDigitValue(field[i + 2]);
            if (high < 0 || low < 0) return false;
            const unsigned char byte = static_cast<unsigned char>(high * 16 + low);
            // Only the bytes that must be escaped are: one text, one field.
            if (!isControlByte(byte) || byte == '\t' || byte == '\n') return false;
            text.push_back(static_cast<char>(byte));
            i += 2;
            break;
        }
        default: return false;
        }
    }
    return true;
}

std::string utcTime(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // Rounds down rather than towards zero, so that times before 1970 also land in the right
    // second and day. The time of day left over is then never negative.
    const auto seconds = floor<std::chrono::seconds>(when);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss time{seconds - day};
    return std::to_string(static_cast<int>(date.year())) + "-" + twoDigits(static_cast<unsigned>(date.month())) +
           "-" + twoDigits(static_cast<unsigned>(date.day())) + "T" +
           twoDigits(static_cast<unsigned>(time.hours().count())) + ":" +
           twoDigits(static_cast<unsigned>(time.minutes().count())) + ":" +
           twoDigits(static_cast<unsigned>(time.seconds().count())) + "Z";
}

// Writes version 2 whatever change.version says. The time goes in unescaped, so it must already
// have the form utcTime gives. The field order has to match the indexes in readVersion2 and
// readBlockFields.
std::string formatChangeLine(const ChangeLine& change) {
    return "v2\t" + change.time + "\t" + escapeField(change.target) + "\t" + escapeField(change.patch) + "\t" +
           std::to_string(change.offset) + "\t" + variantLetter(change.found) + "\t" + escapeField(change.foundName) +
           "\t" + variantLetter(change.installed) + "\t" + escapeField(change.installedName) + "\t" + hexText(change.before) +
           "\t" + hexText(change.after) + "\t" + octal(change.modeBefore) + "\t" + octal(change.modeAfter) + "\n";
}

ReadChangeLine parseChangeLine(std::size_t number, std::string_view text) {
    ReadChangeLine read;
    read.number = number;
    // Drops one CR, for records whose lines end in CR LF. It has to go before the split, or it
    // would stick to the last field and spoil its check.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.empty()) {
        read.fault = "an empty line";
        return read;
    }
    const std::vector<std::string_view> fields = splitFields(text);
    const std::string_view tag = fields[0];
    // A version 1 line has no tag and starts with its time, so a digit there leads to
    // readVersion1. A tag such as "v3" gets a fault of its own instead of a misleading one about
    // the field count.
    if (tag == "v2") {
        read.fault = readVersion2(fields, read.change);
    } else if (tag.size() >= 2 && tag[0] == 'v' && decimal(tag.substr(1))) {
        read.fault = "version " + std::string(tag) + " is not one this program reads";
    } else {
        read.fault = readVersion1(fields, read.change);
    }
    return read;
}

// The unfinished line stays in line_ between calls, so a piece may end anywhere. Bytes past the
// limit are dropped and only noted in tooLong_, which bounds the memory one line can take.
void ChangeLineReader::feed(const unsigned char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n')
            endLine();
        else if (line_.size() < lineLimit)
            line_.push_back(c);
        else
            tooLong_ = true;
    }
}

// After a record that ends with a line end nothing is pending, so no empty extra line is added. A
// second call does nothing either, since endLine clears both members.
void ChangeLineReader::finish() {
    if (!line_.empty() || tooLong_) endLine();
}

void ChangeLineReader::endLine() {
    // Faulty lines are stored too, which keeps this count equal to the line number in the record.
    // Removing entries through lines() before the end would shift the numbers that follow.
    const std::size_t number = lines_.size() + 1;
    if (tooLong_) {
        ReadChangeLine read;
        read.number = number;
        read.fault = "longer than any line of a change record";
        lines_.push_back(std::move(read));
    } else {
        lines_.push_back(parseChangeLine(number, line_));
    }
    line_.clear();
    tooLong_ = false;
}

}  // namespace vpatcher
