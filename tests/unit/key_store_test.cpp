/*
 * Checks how KeyStore holds the values of a patch INI file and how KeyValue hands them out. A
 * getter returns 1 and writes its destination, or returns 0 and leaves it alone; destinations are
 * preset with the untouched constants so that a stray write shows. The LoadedStore tests fill
 * their store from a scratch file through IniReader, while the plain KeyStore tests build one by
 * hand and set its flags and values directly. The KeyValue tests go below the store and ask for
 * copies by type.
 */
#include "ini/ini_reader.h"
#include "driver/entry.h"
#include "ini/key_store.h"
#include "ini/key_table.h"
#include "ini/key_value.h"
#include "scratch.h"

#include "untouched.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace vpatcher;

namespace {

// Asks every getter for every key: all yield 0 and leave the destination
// as it was.
void expectAllAbsent(const KeyStore& store) {
    for (std::int16_t key = 0; key < store.keyCount; ++key) {
        SCOPED_TRACE("key " + std::to_string(key));
        std::string text = untouchedText;
        std::uint16_t number = untouched16;
        // All three getters are asked whatever the key's type, so one of them matches the type and
        // its 0 can only come from the value being absent.
        EXPECT_EQ(store.getString(key, text), 0);
        EXPECT_EQ(text, untouchedText);
        EXPECT_EQ(store.getInteger(key, number), 0);
        EXPECT_EQ(store.getBoolean(key, number), 0);
        EXPECT_EQ(number, untouched16);
        // The flag and the pointer are looked at directly as well, since a getter already yields 0
        // when just one of the two is missing.
        EXPECT_EQ(store.present[static_cast<std::size_t>(key)], 0);
        EXPECT_FALSE(store.values[static_cast<std::size_t>(key)]);
    }
}

TEST(KeyStore, FreshStoreHoldsThe26KeysAllAbsent) {
    KeyStore store(patchKeyTable);
    ASSERT_EQ(store.keyCount, 26);
    const char* names[] = {"TITLE",  "NR_FILES", "LENGTH", "DEST_MASK", "MULTI_INST", "DESIG0", "DESIG1",
                           "DESIG2", "DESIG3",   "DESIG4", "DESIG5",    "DESIG6",     "DESIG7", "DESIG8",
                           "DESIG9", "FILE0",    "FILE1",  "FILE2",     "FILE3",      "FILE4",  "FILE5",
                           "FILE6",  "FILE7",    "FILE8",  "FILE9",     "RFILE"};
    // The key constants are positions in this table, so a name moved in the table would make a
    // constant fetch another key's value.
    for (std::int16_t key = 0; key < 26; ++key) {
        EXPECT_EQ(store.keyNames[static_cast<std::size_t>(key)], names[key]);
        ValueType expected = key == keyNrFiles || key == keyLength ? ValueType::Integer
                             : key == keyMultiInst                 ? ValueType::Boolean
                                                                   : ValueType::String;
        EXPECT_EQ(store.keyTypes[static_cast<std::size_t>(key)], expected) << names[key];
    }
    // Both ends of each run are checked: ten designations at 5 to 14, directly followed by ten
    // file names at 15 to 24, which leaves 25 for RFILE.
    EXPECT_EQ(keyDesig(0), 5);
    EXPECT_EQ(keyDesig(9), 14);
    EXPECT_EQ(keyFile(0), 15);
    EXPECT_EQ(keyFile(9), 24);
    EXPECT_EQ(store.keyNames[static_cast<std::size_t>(keyRfile)], "RFILE");
    EXPECT_EQ(store.loaded, 0);
    expectAllAbsent(store);
}

// An empty name and a null pointer both end a table. The "C" behind the end must not be counted,
// so the first table has 2 keys and the second 1.
TEST(KeyStore, TableEndsAtTheFirstKeyWithoutAName) {
    const char* emptyEnd[] = {"A", "B", "", "C", nullptr};
    const char* nullEnd[] = {"A", nullptr, "C", nullptr};
    const ValueType types[] = {ValueType::String, ValueType::Integer, ValueType::Boolean, ValueType::String};
    EXPECT_EQ(KeyStore(KeyTable{emptyEnd, types}).keyCount, 2);
    EXPECT_EQ(KeyStore(KeyTable{nullEnd, types}).keyCount, 1);
}

// The file leaves out DEST_MASK and the DESIG and FILE keys, which AbsentKeysYield0 relies on.
// RFILE is there with an empty text, which counts as present.
class LoadedStore : public testing::Test {
protected:
    void SetUp() override {
        IniReader reader;
        // A load that fails here is a fatal failure in SetUp, so GoogleTest does not run the test
        // body on an empty store.
        ASSERT_EQ(reader.load(store, scratch.file("patch.ini",
                                                  "[TITLE=t][NR_FILES=3][LENGTH=-1][MULTI_INST=yes][RFILE=]")),
                  1);
    }

    ScratchDir scratch;
    KeyStore store{patchKeyTable};
};

TEST_F(LoadedStore, GettersOfTheKeysType) {
    std::string text;
    std::uint16_t number = 0;
    EXPECT_EQ(store.getString(keyTitle, text), 1);
    EXPECT_EQ(text, "t");
    EXPECT_EQ(store.getInteger(keyNrFiles, number), 1);
    EXPECT_EQ(number, 3);
    // Integers are handed out as unsigned 16-bit patterns: -1 in the file arrives as 0xFFFF, and a
    // caller that wants the sign has to cast it back, as below.
    EXPECT_EQ(store.getInteger(keyLength, number), 1);
    EXPECT_EQ(number, 0xFFFF);
    EXPECT_EQ(static_cast<std::int16_t>(number), -1);
    EXPECT_EQ(store.getBoolean(keyMultiInst, number), 1);
    EXPECT_EQ(number, 1);
    text = untouchedText;
    EXPECT_EQ(store.getString(keyRfile, text), 1);  // present, and empty
    EXPECT_EQ(text, "");
}

TEST_F(LoadedStore, GettersOfAnotherTypeYield0AndTouchNothing) {
    struct Ask {
        const char* what;
        int result;
    };
    std::string text = untouchedText;
    std::uint16_t number = untouched16;
    // The getters run while this list is initialized, in the order written, and all share text and
    // number. The two checks after the loop therefore cover every call at once.
    const Ask asks[] = {
        {"getInteger TITLE", store.getInteger(keyTitle, number)},
        {"getBoolean TITLE", store.getBoolean(keyTitle, number)},
        {"getString NR_FILES", store.getString(keyNrFiles, text)},
        {"getBoolean NR_FILES", store.getBoolean(keyNrFiles, number)},
        {"getString MULTI_INST", store.getString(keyMultiInst, text)},
        {"getInteger MULTI_INST", store.getInteger(keyMultiInst, number)},
        {"getInteger RFILE", store.getInteger(keyRfile, number)},
    };
    for (const Ask& ask : asks) EXPECT_EQ(ask.result, 0) << ask.what;
    EXPECT_EQ(text, untouchedText);
    EXPECT_EQ(number, untouched16);
}

TEST_F(LoadedStore, AbsentKeysYield0) {
    std::string text = untouchedText;
    EXPECT_EQ(store.getString(keyDestMask, text), 0);
    EXPECT_EQ(store.getString(keyDesig(0), text), 0);
    EXPECT_EQ(text, untouchedText);
}

TEST_F(LoadedStore, ClearEmptiesTheStore) {
    ASSERT_EQ(store.loaded, 1);
    store.clear();
    EXPECT_EQ(store.loaded, 0);
    // Clearing drops the values and flags but not the table, so the store still knows its 26 keys
    // and can be asked for them.
    EXPECT_EQ(store.keyCount, 26);
    expectAllAbsent(store);
    store.clear();  // again: nothing left to do
    EXPECT_EQ(store.loaded, 0);
}

TEST(KeyStore, ClearBeforeAnyLoadChangesNothing) {
    KeyStore store(patchKeyTable);
    // A value in a store that was never loaded stays: clear acts only after a load.
    store.storeValue(keyTitle, KeyValue::fromText(ValueType::String, "kept"));
    store.clear();
    EXPECT_EQ(store.loaded, 0);
    std::string text;
    EXPECT_EQ(store.getString(keyTitle, text), 1);
    EXPECT_EQ(text, "kept");
}

TEST(KeyStore, PresentNeedsTheFlagAndTheValue) {
    KeyStore store(patchKeyTable);
    // A getter needs both halves. One that went by the flag alone would follow a null pointer for
    // TITLE, and one that went by the pointer alone would report LENGTH as present.
    store.present[static_cast<std::size_t>(keyTitle)] = 1;  // flag without a value
    std::string text = untouchedText;
    EXPECT_EQ(store.getString(keyTitle, text), 0);
    store.values[static_cast<std::size_t>(keyLength)] =
        std::make_unique<KeyValue>(KeyValue::fromNumber(ValueType::Integer, 4));  // value without the flag
    std::uint16_t number = untouched16;
    EXPECT_EQ(store.getInteger(keyLength, number), 0);
    EXPECT_EQ(text, untouchedText);
    EXPECT_EQ(number, untouched16);
}

TEST(KeyValue, CopyTextOfAByteListCopiesCountPlusOneBytes) {
    std::string buffer = untouchedText;
    // A byte list begins with its count. A count of 0 still copies one byte, the count itself, and
    // that byte replaces the earlier buffer instead of being added to it.
    KeyValue empty = KeyValue::fromText(ValueType::ByteList, std::string(1, '\0'));
    EXPECT_EQ(empty.copyText(ValueType::ByteList, buffer), 1);
    EXPECT_EQ(buffer, std::string(1, '\0'));

    // The count byte decides how much of the source is taken.
    KeyValue three = KeyValue::fromText(ValueType::ByteList, std::string("\x03\x01\x00\xFF\x07", 5));
    // Count 3 takes the count byte and the three after it. The zero among them does not end the
    // copy, and the trailing 07 is left behind.
    EXPECT_EQ(three.copyText(ValueType::ByteList, buffer), 1);
    EXPECT_EQ(buffer, std::string("\x03\x01\x00\xFF", 4));

    // 255 is the largest count, giving 256 bytes with the count itself. The count has to be read
    // as unsigned, because 0xFF in a signed char would be -1.
    KeyValue full = KeyValue::fromText(ValueType::ByteList, std::string(1, '\xFF') + std::string(255, 'b'));
    EXPECT_EQ(full.copyText(ValueType::ByteList, buffer), 1);
    EXPECT_EQ(buffer.size(), 256u);
}

TEST(KeyValue, CopyOnlyAsTheValuesOwnType) {
    const KeyValue values[] = {
        KeyValue::fromText(ValueType::String, "text"),
        KeyValue::fromText(ValueType::ByteList, std::string("\x01\x05", 2)),
        KeyValue::fromNumber(ValueType::Boolean, 1),
        KeyValue::fromNumber(ValueType::Integer, 0x8000),
    };
    const ValueType types[] = {ValueType::String, ValueType::ByteList, ValueType::Boolean, ValueType::Integer};
    // All 16 pairs of stored and requested type are tried. Only the four where they agree copy
    // anything, so a String is not handed out as a ByteList, nor a Boolean as an Integer.
    for (const KeyValue& value : values) {
        for (ValueType requested : types) {
            SCOPED_TRACE("tag " + std::to_string(static_cast<int>(value.tag)) + ", requested " +
                         std::to_string(static_cast<int>(requested)));
            // Even with the right type only one of the two copies succeeds: copyText for String
            // and ByteList, copyNumber for Boolean and Integer.
            bool own = requested == value.tag;
            bool textual = requested == ValueType::String || requested == ValueType::ByteList;
            std::string buffer = untouchedText;
            std::uint16_t number = untouched16;
            EXPECT_EQ(value.copyText(requested, buffer), own && textual ? 1 : 0);
            EXPECT_EQ(value.copyNumber(requested, number), own && !textual ? 1 : 0);
            // A destination is exempt from this check only when its own copy was due to succeed,
            // so a text value must still leave number alone, and the reverse.
            if (!(own && textual)) {
                EXPECT_EQ(buffer, untouchedText);
            }
            if (!(own && !textual)) {
                EXPECT_EQ(number, untouched16);
            }
        }
    }
    std::string text;
    values[0].copyText(ValueType::String, text);
    EXPECT_EQ(text, "text");
    std::uint16_t number = 0;
    // 0x8000 lies outside the signed 16-bit range when read as a positive number; its bits must
    // come back unchanged.
    values[3].copyNumber(ValueType::Integer, number);
    EXPECT_EQ(number, 0x8000);
}

TEST(KeyStore, OutOfMemoryReport) {
    EndSeen stop = endOf(storeOutOfMemoryStop());
    EXPECT_EQ(stop.code, 3);
    EXPECT_EQ(stop.error, "out of memory\n");
}

}  // namespace
