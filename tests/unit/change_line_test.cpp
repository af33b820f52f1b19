/*
 * Tests the text form of one change to a target, from the escaping of a single field up to a whole
 * record read in pieces. sample() builds a change full of awkward bytes; formatChangeLine turns it
 * into a tab-separated line that ends in a newline, and parseChangeLine gets it back without that
 * newline, which withoutEnd takes off. A line that cannot be read comes back with its fault in
 * words, and an empty fault means it was read. ChangeLineReader, fed through readAll, splits a
 * record into lines and numbers them from 1.
 */
#include "patch/change_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vpatcher {
namespace {

ChangeLine sample() {
    ChangeLine line;
    line.time = "2026-12-24T08:40:00Z";
    // The literal is split after \x01 because the d of dir is a hex digit and would be taken into
    // the escape. The tab and the newline in the path would split a field or the line if they were
    // written raw.
    line.target = "/inst/t\x01" "dir/a\tb\\c\nd\x7f.bin";
    line.patch = "/inst/p\\atch.ini";
    line.offset = 4096;
    // Variants count from 0 and stand in the line as letters, so 0 is a and 2 is c.
    line.found = 0;
    line.foundName = "Alpha\tbuild";
    line.installed = 2;
    line.installedName = "Gamma \\ build";
    // Before and after need the same length, three bytes here, since parseChangeLine refuses a
    // line where they differ.
    line.before = {0x57, 0x00, 0xff};
    line.after = {0x41, 0x0a, 0x09};
    line.modeBefore = 04555;
    line.modeAfter = 04755;
    return line;
}

// The text must not be empty, as pop_back on an empty string is undefined.
std::string withoutEnd(std::string text) {
    text.pop_back();
    return text;
}

TEST(ChangeLineEscape, EveryByteComesBack) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
    for (int byte = 0; byte < 256; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        std::string back;
        ASSERT_TRUE(unescapeField(escapeField(one), back)) << byte;
        EXPECT_EQ(back, one) << byte;
    }
    // Two copies in a row also put byte 0xff next to byte 0x00, so the joins between escaped and
    // raw bytes are tried as well as single bytes.
    const std::string escaped = escapeField(all + all);
    for (char c : escaped) {
        const unsigned char byte = static_cast<unsigned char>(c);
        EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "raw control byte " << int(byte);
    }
    std::string back;
    ASSERT_TRUE(unescapeField(escaped, back));
    EXPECT_EQ(back, all + all);
}

TEST(ChangeLineEscape, FormsWritten) {
    // Bytes from 0x80 up stay raw, so UTF-8 names remain readable. The space after \x80 keeps the
    // e out of the hex escape in both literals.
    EXPECT_EQ(escapeField("a\tb\nc\\d\x01\x1f\x7f\x80 e"), "a\\tb\\nc\\\\d\\x01\\x1f\\x7f\x80 e");
}

TEST(ChangeLineEscape, MalformedEscapesRefused) {
    // Only the forms escapeField writes are taken back. \x41 is a plain A that needs no escape,
    // and \x09 and \x0a have the short forms \t and \n, so that a byte has one spelling. A
    // backslash at the end, a missing or wrong hex digit, a capital letter as in \T and a raw
    // control byte are refused too.
    for (const char* field : {"end\\", "\\q", "\\x4", "\\x4g", "\\x41", "\\x09", "\\x0a", "raw\x01", "raw\x7f",
                              "\\T", "\\N"}) {
        std::string back;
        EXPECT_FALSE(unescapeField(field, back)) << field;
    }
    std::string back;
    // Hex digits may be capitals here, though escapeField writes small ones.
    EXPECT_TRUE(unescapeField("\\x1F\\x7F", back));
    EXPECT_EQ(back, "\x1f\x7f");
}

TEST(ChangeLineFormat, VersionTwoRoundTrip) {
    const ChangeLine line = sample();
    const std::string text = formatChangeLine(line);
    EXPECT_EQ(text.substr(0, 3), "v2\t");
    EXPECT_EQ(text.back(), '\n');
    // The first newline is also the last character, so the one inside the target path was escaped
    // and did not end the line early.
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    // The bytes 57 00 ff run together as 5700ff, and the mode 04555 is written in octal without a
    // prefix, as 4555.
    EXPECT_NE(text.find("\t5700ff\t410a09\t4555\t4755\n"), std::string::npos) << text;

    // The number passed in is only carried through to the result, so that a caller can name the
    // line.
    const ReadChangeLine read = parseChangeLine(7, withoutEnd(text));
    ASSERT_EQ(read.fault, "");
    EXPECT_EQ(read.number, 7u);
    const ChangeLine& back = read.change;
    EXPECT_EQ(back.version, 2);
    EXPECT_EQ(back.time, line.time);
    EXPECT_EQ(back.target, line.target);
    EXPECT_EQ(back.patch, line.patch);
    EXPECT_EQ(back.offset, line.offset);
    EXPECT_EQ(back.found, line.found);
    EXPECT_EQ(back.foundName, line.foundName);
    EXPECT_EQ(back.installed, line.installed);
    EXPECT_EQ(back.installedName, line.installedName);
    EXPECT_EQ(back.before, line.before);
    EXPECT_EQ(back.after, line.after);
    EXPECT_EQ(back.modeBefore, line.modeBefore);
    EXPECT_EQ(back.modeAfter, line.modeAfter);
}

// Short modes are filled up with zeros on the left: 0 becomes 0000 and 0644 becomes 0644, which
// the parser needs, as it refuses a mode such as 64.
TEST(ChangeLineFormat, PermissionBitsWithFourDigitsAtLeast) {
    ChangeLine line = sample();
    line.modeBefore = 0;
    line.modeAfter = 0644;
    const std::string text = formatChangeLine(line);
    EXPECT_NE(text.find("\t0000\t0644\n"), std::string::npos) << text;
    EXPECT_EQ(parseChangeLine(1, withoutEnd(text)).change.modeAfter, 0644u);
}

TEST(ChangeLineFormat, UtcTime) {
    using namespace std::chrono;
    const sys_days day = year{2026} / December / 24;
    // Parts of a second are cut off, not rounded: 08:40:05.999 stays at 05.
    EXPECT_EQ(utcTime(day + hours{8} + minutes{40} + seconds{5} + milliseconds{999}), "2026-12-24T08:40:05Z");
    EXPECT_EQ(utcTime(sys_days{year{1999} / January / 2}), "1999-01-02T00:00:00Z");
}

TEST(ChangeLineParse, VersionOneLinesStillRead) {
    // Version 1 has no version field, no patch path and no permission bits, which leaves 9 fields.
    // The carriage return at the end is dropped before the last bytes are read, and hex digits of
    // either case count, so 57585A5a gives 57 58 5a 5a.
    const ReadChangeLine read =
        parseChangeLine(3, "2026-12-24T08:40:00Z\tt/tab?name.bin\t12\ta\tAlpha build\tb\tBeta build\t57585A5a\t41424344\r");
    ASSERT_EQ(read.fault, "");
    EXPECT_EQ(read.change.version, 1);
    EXPECT_EQ(read.change.target, "t/tab?name.bin");
    EXPECT_EQ(read.change.patch, "");
    EXPECT_EQ(read.change.offset, 12);
    EXPECT_EQ(read.change.found, 0);
    EXPECT_EQ(read.change.installed, 1);
    EXPECT_EQ(read.change.foundName, "Alpha build");
    EXPECT_EQ(read.change.before, (Bytes{0x57, 0x58, 0x5a, 0x5a}));
    // A version 1 line holds its names as shown: a "\" is just a "\".
    EXPECT_EQ(parseChangeLine(1, "2026-12-24T08:40:00Z\ta\\b\t0\ta\tA\\x\tb\tB\t57\t41").change.target, "a\\b");
}

struct Malformed {
    const char* name;
    std::string text;
    std::string fault;
};

// Supplies the first 4 of the 13 fields, with a fixed target and patch path, so rest must hold the
// other 9, from the offset to the mode after.
std::string v2(const std::string& time, const std::string& rest) { return "v2\t" + time + "\t/t.bin\t/p.ini\t" + rest; }

// Nine valid fields; the cases below spoil one of them or the time at a turn, so that the fault
// can be pinned to that field.
const std::string goodTail = "0\ta\tA\tb\tB\t57\t41\t0644\t0644";

TEST(ChangeLineParse, MalformedLines) {
    const std::string timeFault = " is not a UTC time such as 2026-12-24T08:40:00Z";
    // The version is judged before the number of fields: "v3" with one more field is reported as
    // an unknown version, not as 2 fields. Quoted text is escaped again, so the backslash in the
    // time with an escaped tab appears doubled in the fault. The offset 1234567890123456789 would
    // fit in 64 bits, yet its 19 digits are refused.
    const std::vector<Malformed> cases = {
        {"empty", "", "an empty line"},
        {"only a carriage return", "\r", "an empty line"},
        {"one field", "garbage", "1 field separated by tabs, not 9"},
        {"v2 short", "v2\t2026-12-24T08:40:00Z\t/t.bin", "3 fields separated by tabs, not 13"},
        {"v2 long", v2("2026-12-24T08:40:00Z", goodTail + "\textra"), "14 fields separated by tabs, not 13"},
        {"unknown version", "v3\tanything", "version v3 is not one this program reads"},
        {"v1 time with a space", "2026-12-24 08:40:00Z\tt\t0\ta\tA\tb\tB\t57\t41",
         "the time \"2026-12-24 08:40:00Z\"" + timeFault},
        {"v2 time without Z", v2("2026-12-24T08:40:00", goodTail), "the time \"2026-12-24T08:40:00\"" + timeFault},
        {"v2 two-digit year", v2("26-12-24T08:40:00Z", goodTail), "the time \"26-12-24T08:40:00Z\"" + timeFault},
        {"v2 time one digit short", v2("2026-12-24T08:40:0Z", goodTail),
         "the time \"2026-12-24T08:40:0Z\"" + timeFault},
        {"v2 time with a tab escaped", v2("2026-12-24T08:40:00Z\\t", goodTail),
         "the time \"2026-12-24T08:40:00Z\\\\t\"" + timeFault},
        {"no target", "v2\t2026-12-24T08:40:00Z\t\t/p.ini\t" + goodTail, "no target path"},
        {"bad target escape", "v2\t2026-12-24T08:40:00Z\t/t\\q\t/p.ini\t" + goodTail,
         "the target path is not escaped as the record escapes it"},
        {"bad patch escape", "v2\t2026-12-24T08:40:00Z\t/t\t/p\\\t" + goodTail,
         "the patch INI file's path is not escaped as the record escapes it"},
        {"offset", v2("2026-12-24T08:40:00Z", "-1\ta\tA\tb\tB\t57\t41\t0644\t0644"),
         "the offset \"-1\" is not a decimal number"},
        {"offset too long", v2("2026-12-24T08:40:00Z", "1234567890123456789\ta\tA\tb\tB\t57\t41\t0644\t0644"),
         "the offset \"1234567890123456789\" is not a decimal number"},
        {"letter x", v2("2026-12-24T08:40:00Z", "0\tx\tA\tb\tB\t57\t41\t0644\t0644"),
         "the variant found, \"x\", is not a variant letter"},
        {"capital letter", v2("2026-12-24T08:40:00Z", "0\ta\tA\tB\tB\t57\t41\t0644\t0644"),
         "the variant installed, \"B\", is not a variant letter"},
        {"designation raw control byte", v2("2026-12-24T08:40:00Z", "0\ta\tA\x01\tb\tB\t57\t41\t0644\t0644"),
         "the designation of the variant found is not escaped as the record escapes it"},
        {"designation bad escape", v2("2026-12-24T08:40:00Z", "0\ta\tA\tb\tB\\\t57\t41\t0644\t0644"),
         "the designation of the variant installed is not escaped as the record escapes it"},
        {"odd hex", v2("2026-12-24T08:40:00Z", "0\ta\tA\tb\tB\t575\t41\t0644\t0644"),
         "the bytes before are not hexadecimal bytes"},
        {"bad hex after", v2("2026-12-24T08:40:00Z", "0\ta\tA\tb\tB\t57\t4g\t0644\t0644"),
         "the bytes after are not hexadecimal bytes"},
        {"lengths", v2("2026-12-24T08:40:00Z", "0\ta\tA\tb\tB\t5758\t41\t0644\t0644"),
         "the bytes before and after differ in length"},
        {"mode not octal", v2("2026-12-24T08:40:00Z", "0\ta\tA\tb\tB\t57\t41\t0648\t0644"),
         "the permission bits before, \"0648\", are not octal bits"},
        {"mode too short", v2("2026-12-24T08:40:00Z", "0\ta\tA\tb\tB\t57\t41\t0644\t64"),
         "the permission bits after, \"64\", are not octal bits"},
        {"mode with a file type", v2("2026-12-24T08:40:00Z", "0\ta\tA\tb\tB\t57\t41\t100644\t0644"),
         "the permission bits before, \"100644\", are not octal bits"},
        {"mode beyond 07777", v2("2026-12-24T08:40:00Z", "0\ta\tA\tb\tB\t57\t41\t0644\t17777"),
         "the permission bits after, \"17777\", are not octal bits"},
    };
    for (const Malformed& c : cases) EXPECT_EQ(parseChangeLine(1, c.text).fault, c.fault) << c.name;
    // The same helper with nothing spoiled reads without a fault, which shows that the faults
    // above come from the spoiled fields and not from the frame around them.
    EXPECT_EQ(parseChangeLine(1, v2("2026-12-24T08:40:00Z", goodTail)).fault, "");
    // A year may have more than four digits, though the two-digit one above is refused.
    EXPECT_EQ(parseChangeLine(1, v2("12026-12-24T08:40:00Z", goodTail)).fault, "") << "a five-digit year";
}

TEST(ChangeLineParse, LongFieldsQuotedShortly) {
    // Of the 200 characters the first 80 are quoted, then the full length, so a damaged line
    // cannot flood the message.
    const std::string fault = parseChangeLine(1, v2(std::string(200, '7'), goodTail)).fault;
    EXPECT_EQ(fault, "the time \"" + std::string(80, '7') + "... (200 characters)\"" +
                         " is not a UTC time such as 2026-12-24T08:40:00Z");
}

// The piece must be above 0, or the loop would not advance through a record that has bytes.
// finish() hands over a last line that has no newline, so it has to come before lines() is read.
// The result is returned by value because the reader ends with this function.
std::vector<ReadChangeLine> readAll(const std::string& record, std::size_t piece) {
    ChangeLineReader reader;
    for (std::size_t at = 0; at < record.size(); at += piece)
        reader.feed(reinterpret_cast<const unsigned char*>(record.data()) + at, std::min(piece, record.size() - at));
    reader.finish();
    return std::move(reader.lines());
}

TEST(ChangeLineReader, LinesInOrderWhateverThePieces) {
    ChangeLine first = sample(), second = sample(), third = sample();
    // A chain of changes to one block: each line kept, in order.
    second.before = first.after;
    // Three bytes again, to match the three of before; another length would make the line faulty.
    second.after = {1, 2, 3};
    third.before = second.after;
    // Five lines: a change, the empty line made by the extra newline, a change, the garbage with a
    // carriage return, and a change.
    const std::string record = formatChangeLine(first) + "\n" + formatChangeLine(second) + "garbage\r\n" +
                               withoutEnd(formatChangeLine(third));  // the last line without its end
    // A piece of 1 byte puts a break at each possible place, also between the carriage return and
    // the newline, while the last size feeds the record in one call.
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, record.size()}) {
        const std::vector<ReadChangeLine> lines = readAll(record, piece);
        ASSERT_EQ(lines.size(), 5u) << piece;
        // Empty and faulty lines take a number too, so a number matches the line seen in a text
        // editor.
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].number, i + 1);
        EXPECT_EQ(lines[0].fault, "");
        EXPECT_EQ(lines[1].fault, "an empty line");
        EXPECT_EQ(lines[2].fault, "");
        EXPECT_EQ(lines[2].change.before, first.after);
        EXPECT_EQ(lines[3].fault, "1 field separated by tabs, not 9");
        EXPECT_EQ(lines[4].fault, "") << "a last line without an end of line is a line";
        EXPECT_EQ(lines[4].change.before, second.after);
        EXPECT_EQ(lines[4].change.modeAfter, third.modeAfter);
    }
}

TEST(ChangeLineReader, EndsWithoutAnEmptyLastLine) {
    // A newline ends a line and does not start another: the formatted change gives 1 line, not 2,
    // while a lone newline ends an empty line, which counts.
    EXPECT_EQ(readAll("", 1).size(), 0u);
    EXPECT_EQ(readAll(formatChangeLine(sample()), 5).size(), 1u);
    EXPECT_EQ(readAll("\n", 1).size(), 1u);
}

TEST(ChangeLineReader, LineLongerThanAnyRecordLine) {
    // The limit is 1048576 characters, and this line has one more. In pieces of 65536 its newline
    // arrives only with the 17th piece, so the reader has to notice the length across calls and
    // then find the start of the next line again.
    const std::string record = std::string((std::size_t{1} << 20) + 1, 'a') + "\n" + formatChangeLine(sample());
    const std::vector<ReadChangeLine> lines = readAll(record, 65536);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].fault, "longer than any line of a change record");
    EXPECT_EQ(lines[1].fault, "");
    EXPECT_EQ(lines[1].number, 2u);
    // Exactly at the limit is a line like any other.
    const std::vector<ReadChangeLine> atLimit = readAll(std::string(std::size_t{1} << 20, 'a'), 65536);
    ASSERT_EQ(atLimit.size(), 1u);
    // The complaint is now about the fields, so the line got past the length check and was parsed.
    EXPECT_EQ(atLimit[0].fault, "1 field separated by tabs, not 9");
}

}  // namespace
}  // namespace vpatcher
