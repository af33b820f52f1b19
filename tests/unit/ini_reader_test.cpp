/*
 * Writes small INI texts to a scratch directory, runs the reader over them and compares what it
 * delivers with expected text. Most cases go through the IniLoad fixture: loadText fills a
 * KeyStore, contents turns that store into one string, and expectCases does both for a table of
 * ReadCase rows. The ReadEntry fixture calls readEntry directly, so it also sees unknown keys and
 * repeated entries that leave no trace in a store. Rows of one table share the fixture's store, so
 * they depend on each load emptying it first.
 */
#include "ini/ini_reader.h"
#include "ini/key_store.h"
#include "ini/key_table.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace vpatcher;

namespace {

// Every present key of the store as "KEY=value|", in key-number order,
// numbers in decimal, so that a case also shows what must stay absent.
std::string contents(const KeyStore& store) {
    std::string out;
    // The walk follows key numbers, not the order of the file: NR_FILES before TITLE in a file
    // still comes out as "TITLE=t|NR_FILES=2|". Expected strings must be written in table order.
    for (std::int16_t key = 0; key < store.keyCount; ++key) {
        const std::string& name = store.keyNames[static_cast<std::size_t>(key)];
        std::string text;
        std::uint16_t number = 0;
        // The getters' results tell a present empty value from an absent key: "[TITLE=]" gives
        // "TITLE=|", while "[TITLE]" gives nothing.
        if (store.getString(key, text))
            out += name + "=" + text + "|";
        else if (store.getInteger(key, number) || store.getBoolean(key, number))
            out += name + "=" + std::to_string(number) + "|";
    }
    return out;
}

// One row of a table: the label shown when the row fails, the bytes of the file, and the contents
// string expected after loading. The file is a std::string, not a char pointer, so that a row can
// hold NUL bytes.
struct ReadCase {
    const char* what;
    std::string file;
    std::string stored;
};

class IniLoad : public testing::Test {
protected:
    // Loads the text as a patch INI file into the store; the result of load.
    int loadText(std::string_view text) {
        // A new reader for each load keeps stream state from leaking between rows; only the store
        // carries over.
        IniReader reader;
        return reader.load(store, scratch.file("patch.ini", text));
    }

    void expectCases(const std::vector<ReadCase>& cases) {
        for (const ReadCase& c : cases) {
            SCOPED_TRACE(c.what);
            // A failed load ends the whole table, since the store would then say nothing about the
            // row. A mismatch in the next check only marks its row and the loop goes on.
            ASSERT_EQ(loadText(c.file), 1);
            EXPECT_EQ(contents(store), c.stored);
        }
    }

    ScratchDir scratch;
    KeyStore store{patchKeyTable};
};

TEST_F(IniLoad, KeysAndValues) {
    // The first "=" splits key from value and no blanks are trimmed on either side, so "[TITLE =
    // x]" asks for the key "TITLE " and stores nothing. Integers are kept in 16 unsigned bits,
    // which is why -1 comes back as 65536 - 1 = 65535.
    expectCases({
        {"first = separates", "[TITLE=a=b]", "TITLE=a=b|"},
        {"= right after the key", "[TITLE==x]", "TITLE==x|"},
        {"blank before = belongs to the key", "[TITLE = x]", ""},
        {"blank after = belongs to the value", "[TITLE= x]", "TITLE= x|"},
        {"blanks before ] belong to the value", "[TITLE=x  ]", "TITLE=x  |"},
        {"keys are case-sensitive", "[title=x][Title=y]", ""},
        {"unknown key", "[UNKNOWN=1][LENGTH=2]", "LENGTH=2|"},
        {"empty String value", "[TITLE=]", "TITLE=|"},
        {"empty Integer value", "[LENGTH=]", "LENGTH=0|"},
        {"typed values", "[NR_FILES=3]\n[LENGTH=-1]\n[MULTI_INST=Yes]\n[RFILE=m.bin]\n",
         "NR_FILES=3|LENGTH=65535|MULTI_INST=1|RFILE=m.bin|"},
        {"boolean off", "[MULTI_INST=False]", "MULTI_INST=0|"},
        {"no key", "[TITLE]", ""},
        {"= outside the entry", "[TITLE]=x", ""},
        {"empty key", "[=x]", ""},
        {"only [", "[", ""},
        {"[]", "[]", ""},
        {"void entry, then reading goes on", "[TITLE]\n[LENGTH=3]", "LENGTH=3|"},
        {"void entry, then directly the next", "[TITLE][LENGTH=3]", "LENGTH=3|"},
    });
}

TEST_F(IniLoad, WhereEntriesStart) {
    // An entry may start at the beginning of a line or directly behind the "]" of the entry before
    // it. Any other character there, even a blank, makes the reader skip to the next line. Inside
    // an entry line breaks are dropped, and a "[" or the end of input closes it as "]" would.
    expectCases({
        {"line beginning with a blank", " [TITLE=x]", ""},
        {"line beginning with a tab, next line read", "\t[TITLE=x]\n[LENGTH=4]", "LENGTH=4|"},
        {"text before the entry", "text [TITLE=x]\n[LENGTH=1]", "LENGTH=1|"},
        {"two entries on one line", "[NR_FILES=2][LENGTH=16]", "NR_FILES=2|LENGTH=16|"},
        {"blank between two entries", "[NR_FILES=2] [LENGTH=16]", "NR_FILES=2|"},
        {"rest of the line after an entry", "[NR_FILES=2] [LENGTH=16]\n[TITLE=t]", "TITLE=t|NR_FILES=2|"},
        {"text after an entry", "[TITLE=a]junk[LENGTH=3]", "TITLE=a|"},
        {"second ] after an entry", "[TITLE=x]][LENGTH=3]\n[NR_FILES=1]", "TITLE=x|NR_FILES=1|"},
        {"empty lines", "\n\n[TITLE=x]\n\n\n[LENGTH=2]\n", "TITLE=x|LENGTH=2|"},
        {"entry spanning lines", "[TITLE=ab\ncd]", "TITLE=abcd|"},
        {"entry spanning several lines", "[TI\nTLE\n=a\n\nb\n]", "TITLE=ab|"},
        {"line break before ]", "[TITLE=a\n]", "TITLE=a|"},
        {"[ ends the entry and starts the next", "[TITLE=abc [LENGTH=16]", "TITLE=abc |LENGTH=16|"},
        {"[ directly after [", "[[TITLE=x]", "TITLE=x|"},
        {"] inside the value ends it", "[TITLE=a]b]", "TITLE=a|"},
        {"unterminated last entry", "[LENGTH=16", "LENGTH=16|"},
        {"unterminated last entry with a line break", "[TITLE=ab\n", "TITLE=ab|"},
    });
}

TEST_F(IniLoad, LaterEntriesOfAKey) {
    // A later entry replaces the stored value only if it has a "=" and its value converts. An
    // empty String converts, so it does overwrite; "on" is no Boolean, so the earlier yes stays as
    // 1.
    expectCases({
        {"later entry wins", "[LENGTH=16]\n[LENGTH=32]", "LENGTH=32|"},
        {"later entry that does not convert", "[LENGTH=16]\n[LENGTH=x]", "LENGTH=16|"},
        {"later empty String wins", "[TITLE=a][TITLE=]", "TITLE=|"},
        {"later bad Boolean", "[MULTI_INST=yes][MULTI_INST=on]", "MULTI_INST=1|"},
        {"later void entry", "[TITLE=a]\n[TITLE]", "TITLE=a|"},
    });
}

TEST_F(IniLoad, FileBytes) {
    // Rows with NUL give the length explicitly, because a plain literal would stop at the first
    // NUL; the count must be adjusted when such a text changes. The literal after byte 26 is split
    // in two since "c" and "d" are hex digits and would otherwise join the escape.
    expectCases({
        {"empty file", "", ""},
        {"no entry at all", "no entries here\nnor = here]\n", ""},
        {"CR LF line ends", "[TITLE=ab\r\ncd]\r\n[LENGTH=16]\r\n", "TITLE=abcd|LENGTH=16|"},
        {"CR inside a value is removed", "[TITLE=a\rb]", "TITLE=ab|"},
        {"CR LF before a blank-led line", "[TITLE=t]\r\n [LENGTH=1]\r\n[NR_FILES=2]", "TITLE=t|NR_FILES=2|"},
        {"byte 26 ends the file", "[TITLE=x]\n\x1a[LENGTH=16]", "TITLE=x|"},
        {"byte 26 inside an entry ends it", "[TITLE=ab\x1a" "cd]", "TITLE=ab|"},
        {"NUL ends the value", std::string("[TITLE=ab\0cd]", 13), "TITLE=ab|"},
        {"NUL right after =", std::string("[TITLE=\0x]", 10), "TITLE=|"},
        {"NUL inside the key", std::string("[TI\0TLE=x][LENGTH=5]", 20), "LENGTH=5|"},
        {"NUL in a skipped line", std::string("a\0b\n[LENGTH=5]", 14), "LENGTH=5|"},
    });
}

TEST_F(IniLoad, EntryOfAtMost2560Characters) {
    // "[TITLE=" is 7 characters, so a value of 2552 with its "]" fills the entry.
    const std::string fullValue(2552, 'v');
    // The count includes both brackets but no line breaks or carriage returns: 7 + 2552 + 1 = 2560
    // still fits. An entry that reaches 2560 without a "]" is void, unless a NUL has already ended
    // its value. For LENGTH the head is 8 characters, so 2549 zeros, "16" and "]" fill the limit
    // exactly.
    expectCases({
        {"2560 characters ending in ]", "[TITLE=" + fullValue + "]", "TITLE=" + fullValue + "|"},
        {"2560 characters without ], input ends", "[TITLE=" + fullValue + "v", ""},
        {"cut without ], then [", "[TITLE=" + fullValue + "v[LENGTH=16]", "LENGTH=16|"},
        {"shorter entry closed by [", "[TITLE=" + fullValue + "[LENGTH=16]",
         "TITLE=" + fullValue + "|LENGTH=16|"},
        {"text after the cut starts a line", "[TITLE=" + fullValue + "v]" + "[LENGTH=16]\n[NR_FILES=1]",
         "NR_FILES=1|"},
        {"cut, then a line break", "[TITLE=" + fullValue + "v\n[LENGTH=16]", "LENGTH=16|"},
        {"cut with a NUL in the value", "[TITLE=ab" + std::string(1, '\0') + std::string(2550, 'v') + "[LENGTH=16]",
         "TITLE=ab|LENGTH=16|"},
        {"line breaks do not count", "[TITLE=" + std::string(1000, '\n') + fullValue + "]",
         "TITLE=" + fullValue + "|"},
        {"carriage returns do not count", "[TITLE=" + std::string(1000, '\r') + fullValue + "]",
         "TITLE=" + fullValue + "|"},
        {"longest Integer value", "[LENGTH=" + std::string(2549, '0') + "16]", "LENGTH=16|"},
        {"Integer value one too long", "[LENGTH=" + std::string(2550, '0') + "16]", ""},
    });
}

TEST_F(IniLoad, SkippedLinesArePassedOverInPieces) {
    // The line's first character and 2559 more are dropped; the character at
    // position 2561 is looked at as if a line began there.
    const std::string entry = "[LENGTH=16]";
    // Each piece is 2560 characters long, so an entry is seen at position 2561 (1 + 2559 before
    // it) and again at 5121 (1 + 5119), but not one place to either side. A line break ends the
    // skipping early. Behind an entry, the count starts at the first character after its "]" or
    // after the cut.
    expectCases({
        {"entry at position 2561", "x" + std::string(2559, 'y') + entry, "LENGTH=16|"},
        {"entry at position 2560", "x" + std::string(2558, 'y') + entry, ""},
        {"entry at position 2562", "x" + std::string(2560, 'y') + entry, ""},
        {"entry at position 5121", "x" + std::string(5119, 'y') + entry, "LENGTH=16|"},
        {"entry at position 5122", "x" + std::string(5120, 'y') + entry, ""},
        {"line break in the second piece", "x" + std::string(3000, 'y') + "\n" + entry, "LENGTH=16|"},
        {"line break as 2560th character", "x" + std::string(2558, 'y') + "\n" + entry, "LENGTH=16|"},
        {"rest of a line after an entry", "[TITLE=t]z" + std::string(2559, 'y') + entry,
         "TITLE=t|LENGTH=16|"},
        {"skipped line of a cut entry", "[TITLE=" + std::string(2553, 'v') + "w" + std::string(2559, 'y') + entry,
         "LENGTH=16|"},
    });
}

TEST_F(IniLoad, MissingFileEmptiesTheStore) {
    ASSERT_EQ(loadText("[TITLE=t][LENGTH=4]"), 1);
    ASSERT_EQ(store.loaded, 1);
    IniReader reader;
    EXPECT_EQ(reader.load(store, scratch.path("missing.ini")), 0);
    EXPECT_EQ(contents(store), "");
    // The flag does not tell whether the latest load succeeded, only the return value does. The
    // new store below shows that a failed load does not set it either.
    EXPECT_EQ(store.loaded, 1);  // left as it was

    KeyStore fresh(patchKeyTable);
    EXPECT_EQ(reader.load(fresh, scratch.path("missing.ini")), 0);
    EXPECT_EQ(fresh.loaded, 0);
}

TEST_F(IniLoad, DirectoryIsNotAFile) {
    // On POSIX systems a directory can often be opened for reading and fails only when read, so a
    // successful open alone would not prove that there is a file.
    IniReader reader;
    EXPECT_EQ(reader.load(store, scratch.path("")), 0);
}

TEST_F(IniLoad, ReloadStartsFromAnEmptyStore) {
    ASSERT_EQ(loadText("[TITLE=t][LENGTH=4]"), 1);
    ASSERT_EQ(loadText("[NR_FILES=2]"), 1);
    EXPECT_EQ(contents(store), "NR_FILES=2|");
    EXPECT_EQ(store.loaded, 1);
}

TEST(IniLoadOtherTable, LongestKeyAndByteListValues) {
    // No key of the patch table has 31 characters or a ByteList type.
    const std::string longKey(31, 'K');
    // The names end with a null pointer and run parallel to the types, so an index is also the key
    // number. The first name points into longKey, which must therefore outlive the store.
    const char* names[] = {longKey.c_str(), "LIST", "EMPTY", nullptr};
    const ValueType types[] = {ValueType::String, ValueType::ByteList, ValueType::ByteList};
    KeyStore store(KeyTable{names, types});
    ScratchDir scratch;
    IniReader reader;
    const std::string ini = "[" + longKey + "=v]\n[LIST=1,2,3]\n[LIST=1,x]\n[EMPTY=]";
    ASSERT_EQ(reader.load(store, scratch.file("other.ini", ini)), 1);
    std::string text;
    EXPECT_EQ(store.getString(0, text), 1);
    EXPECT_EQ(text, "v");
    // Stops the test before a null value is dereferenced in the next check.
    ASSERT_TRUE(store.values[1]);
    EXPECT_EQ(store.values[1]->copyText(ValueType::ByteList, text), 1);
    // A ByteList is copied out as a count byte followed by its items, so 1,2,3 becomes 3,1,2,3.
    // The list "1,x" fails at its second item and must leave no partial result behind.
    EXPECT_EQ(text, std::string("\3\1\2\3", 4));  // the list that did not convert left it
    ASSERT_TRUE(store.values[2]);
    EXPECT_EQ(store.values[2]->copyText(ValueType::ByteList, text), 1);
    // An empty list is a present value whose only byte is the count 0, hence the explicit length
    // of 1.
    EXPECT_EQ(text, std::string(1, '\0'));
}

// The key limit shown directly on readEntry, since no key of the table has
// 31 characters.
class ReadEntry : public testing::Test {
protected:
    // Every entry readEntry delivers from the text, as key and value.
    std::vector<std::pair<std::string, std::string>> entries(std::string_view text) {
        IniReader reader;
        EXPECT_TRUE(reader.stream.open(scratch.file("entries.ini", text)));
        std::vector<std::pair<std::string, std::string>> found;
        // Both strings start with leftovers so that a readEntry that appends, or leaves one of
        // them unset, shows up in the result.
        std::string key = "stale", value = "stale";
        while (reader.readEntry(key, value)) found.emplace_back(key, value);
        // The loop also stops when readEntry gives up early; this check makes sure that it really
        // reached the end of the input.
        EXPECT_TRUE(reader.stream.ended());
        return found;
    }

    ScratchDir scratch;
};

using Entries = std::vector<std::pair<std::string, std::string>>;

TEST_F(ReadEntry, KeyOfAtMost31Characters) {
    const std::string key31(31, 'K');
    EXPECT_EQ(entries("[" + key31 + "=v]"), (Entries{{key31, "v"}}));
    // A key of 32 characters voids the entry instead of being cut to 31. In the next case the
    // entry behind it is still delivered, so the reader finds its place again.
    EXPECT_EQ(entries("[" + key31 + "K=v]"), Entries{});
    EXPECT_EQ(entries("[" + key31 + "K=v][A=b]"), (Entries{{"A", "b"}}));
    EXPECT_EQ(entries("[" + key31 + "K==v]"), Entries{});
    // The key scan ends at a NUL byte.
    EXPECT_EQ(entries(std::string("[a\0=b][c=d]", 12)), (Entries{{"c", "d"}}));
}

TEST_F(ReadEntry, DeliversKeysNotInTheTableAndEveryEntry) {
    // Nothing is looked up or merged at this level: lower-case keys unknown to the table come
    // through, and the repeated "a" appears twice in file order.
    EXPECT_EQ(entries("[a=1][b=2]\n[a=3]\n"), (Entries{{"a", "1"}, {"b", "2"}, {"a", "3"}}));
    EXPECT_EQ(entries("[ k = v ]"), (Entries{{" k ", " v "}}));
    EXPECT_EQ(entries(""), Entries{});
    EXPECT_EQ(entries("\n"), Entries{});
}

TEST_F(ReadEntry, LongestValueIs2557LessTheKey) {
    // The brackets and the "=" take 3 of the 2560 characters, leaving 2557 for key and value
    // together. With the one-letter key that is 2556, and one more character pushes the "]" past
    // the limit.
    const std::string value(2557 - 1, 'v');
    EXPECT_EQ(entries("[k=" + value + "]"), (Entries{{"k", value}}));
    EXPECT_EQ(entries("[k=" + value + "v]"), Entries{});
}

}  // namespace
