/*
 * Writes chosen bytes to a scratch file, opens it as a TextFile and compares the characters that
 * come out with the expected text. Carriage returns vanish, byte 26 ends the input, and other
 * bytes pass unchanged. The fixture keeps one TextFile per test and can open it again, so several
 * cases also show that nothing carries over from an earlier text. The last tests use a TextFile of
 * their own for read failures and for paths that must not open.
 */
#include "platform/text_file.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <string>

using namespace vpatcher;

namespace {

class TextFileRead : public testing::Test {
protected:
    // The assertion leaves only this helper, so after a failed open the test body still runs on.
    void openText(std::string_view bytes) { ASSERT_TRUE(file.open(scratch.file("text.txt", bytes))); }

    // What get() delivers up to the end, the end shown as "$".
    std::string rest() {
        // Starts wherever earlier calls left the file. The value is compared as an int before the
        // cast, which keeps all byte values apart from the end.
        std::string out;
        for (int c; (c = file.get()) != TextFile::endOfInput;) out.push_back(static_cast<char>(c));
        return out + "$";
    }

    ScratchDir scratch;
    TextFile file;
};

TEST_F(TextFileRead, CarriageReturnsAreRemoved) {
    // The lone carriage return between b and c leaves no line break behind, so the two letters
    // join.
    openText("a\r\nb\rc\r\r\n\r");
    EXPECT_EQ(rest(), "a\nbc\n$");
}

TEST_F(TextFileRead, CarriageReturnLineFeedAcrossTheReadBuffer) {
    std::string text;
    // The lines are 7 to 10 bytes long, 18890 bytes in all, so the pairs fall at shifting offsets.
    for (int line = 0; line < 2000; ++line) text += "line" + std::to_string(line) + "\r\n";
    openText(text);
    std::string expected;
    for (int line = 0; line < 2000; ++line) expected += "line" + std::to_string(line) + "\n";
    EXPECT_EQ(rest(), expected + "$");
}

TEST_F(TextFileRead, Byte26EndsTheFile) {
    // The literal is split because the hex escape would otherwise take in c and d as further
    // digits.
    openText("ab\x1a" "cd");
    EXPECT_EQ(rest(), "ab$");
    EXPECT_TRUE(file.ended());
    EXPECT_FALSE(file.failed());
    EXPECT_EQ(file.get(), TextFile::endOfInput);
    file.unget();  // the end is not a character to put back
    EXPECT_EQ(file.get(), TextFile::endOfInput);
}

TEST_F(TextFileRead, EveryOtherByteIsDelivered) {
    std::string bytes;
    // Zero, line feed and 255 are among the 254 bytes kept.
    for (int b = 0; b < 256; ++b)
        if (b != '\r' && b != 26) bytes.push_back(static_cast<char>(b));
    openText(bytes);
    EXPECT_EQ(rest(), bytes + "$");
}

TEST_F(TextFileRead, UngetPutsTheLastCharacterBack) {
    openText("abc");
    EXPECT_EQ(file.get(), 'a');
    file.unget();
    EXPECT_EQ(file.get(), 'a');
    EXPECT_EQ(file.get(), 'b');
    file.unget();
    file.unget();  // still only the one character
    EXPECT_EQ(file.get(), 'b');
    EXPECT_EQ(rest(), "c$");
}

TEST_F(TextFileRead, UngetOfTheLastCharacterOfTheFile) {
    openText("a");
    EXPECT_EQ(file.get(), 'a');
    EXPECT_EQ(file.get(), TextFile::endOfInput);
    EXPECT_TRUE(file.ended());
    openText("ab");
    EXPECT_EQ(file.get(), 'a');
    EXPECT_EQ(file.get(), 'b');
    // Put back before the end has been read, so b must come out again although no unread byte
    // follows it.
    file.unget();
    EXPECT_EQ(rest(), "b$");
}

TEST_F(TextFileRead, IgnoreLineDropsUpToCountStoppingAfterTheBreak) {
    struct Case {
        // The count is an upper limit that includes the line break; left is written as rest()
        // returns it, with the "$".
        std::string text;
        std::size_t count;
        std::string left;
    };
    const Case cases[] = {
        {"abc\ndef", 10, "def$"},
        {"abc\ndef", 4, "def$"},     // the break is the fourth character
        {"abc\ndef", 3, "\ndef$"},
        {"abcdef", 2, "cdef$"},
        {"abcdef", 0, "abcdef$"},
        {"abc", 10, "$"},
        {"\nabc", 5, "abc$"},
        {"a\r\r\rbc", 1, "bc$"},    // removed carriage returns do not count
        {"a\r\nbc", 2, "bc$"},
        {"ab\x1a" "cd\n", 10, "$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\" dropping " + std::to_string(c.count));
        openText(c.text);
        file.ignoreLine(c.count);
        EXPECT_EQ(rest(), c.left);
    }
}

TEST_F(TextFileRead, IgnoreLineTakesAPutBackCharacterFirst) {
    openText("ab\ncd");
    EXPECT_EQ(file.get(), 'a');
    file.unget();
    // The put-back a uses up the whole count of 1, so b stays.
    file.ignoreLine(1);
    EXPECT_EQ(rest(), "b\ncd$");
}

TEST_F(TextFileRead, EndedOnlyAfterTheLastCharacter) {
    openText("a");
    EXPECT_FALSE(file.ended());
    EXPECT_EQ(file.get(), 'a');
    EXPECT_FALSE(file.failed());
    EXPECT_EQ(file.get(), TextFile::endOfInput);
    EXPECT_TRUE(file.ended());
    EXPECT_FALSE(file.failed());

    openText("");  // reopening starts afresh
    // Even an empty file has not ended until get() has reported the end.
    EXPECT_FALSE(file.ended());
    EXPECT_EQ(file.get(), TextFile::endOfInput);
    EXPECT_TRUE(file.ended());
    EXPECT_FALSE(file.failed());
}

TEST(TextFile, AFailedReadIsToldApartFromTheEnd) {
    // The memory image of this process reads as a regular file whose first
    // page fails with an I/O error.
    TextFile file;
    if (!file.open("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem to provoke a read failure";
    // A failed read returns the same value as the end, so only failed() can tell them apart.
    EXPECT_EQ(file.get(), TextFile::endOfInput);
    EXPECT_TRUE(file.failed());
}

TEST(TextFile, OpensOnlyExistingRegularFiles) {
    ScratchDir scratch;
    TextFile file;
    EXPECT_FALSE(file.open(scratch.path("missing.txt")));
    EXPECT_FALSE(file.open(scratch.path("")));  // the folder itself
    EXPECT_TRUE(file.open(scratch.file("present.txt", "x")));
}

}  // namespace
