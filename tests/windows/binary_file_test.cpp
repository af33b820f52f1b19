/*
 * Opens real files in a scratch folder through InputFile, ReadWriteFile and TextFile and checks
 * what reaches the disk or comes back from it. The tests cover which paths open at all, writing in
 * place, telling two names of one file from a copy, seeking and the end and error states, and the
 * end of text input. Where written bytes are checked, the writing object is closed first and the
 * file is then read by other means.
 */
#include "platform/binary_file.h"
#include "platform/text_file.h"
#include "scratch_folder.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>

using namespace vpatcher;

// Only regular files open; anything else is refused at once rather than
// read from or waited on.
TEST(WindowsFiles, OpenOnlyRegularFiles) {
    ScratchFolder scratch;
    scratch.folder("folder");
    scratch.file("file.bin");
    // A folder, a name that does not exist and device names, with "\\\\.\\NUL" naming the device
    // outright. The three classes have to agree on refusing them.
    for (const std::string& path : {scratch.path("folder"), scratch.path("missing"), std::string("NUL"),
                                    std::string("CON"), std::string("\\\\.\\NUL")}) {
        InputFile input;
        ReadWriteFile readWrite;
        TextFile text;
        EXPECT_FALSE(input.open(path)) << path;
        EXPECT_FALSE(readWrite.open(path)) << path;
        EXPECT_FALSE(text.open(path)) << path;
    }
    // The counterpart: without one file that does open, a class refusing every path would pass the
    // loop.
    InputFile input;
    EXPECT_TRUE(input.open(scratch.path("file.bin")));
}

TEST(WindowsFiles, ReadWriteNeitherTruncatesNorTouchesOtherBytes) {
    ScratchFolder scratch;
    scratch.file("target.bin", "0123456789");
    ReadWriteFile file;
    ASSERT_TRUE(file.open(scratch.path("target.bin")));
    unsigned char block[3];
    ASSERT_TRUE(file.seek(4));
    ASSERT_EQ(file.read(block, sizeof block), 3u);
    EXPECT_EQ(std::string(block, block + 3), "456");
    // The read moved the position from 4 to 7. Without going back, "abc" would replace "789"
    // instead of "456".
    ASSERT_TRUE(file.seek(4));
    ASSERT_EQ(file.write(reinterpret_cast<const unsigned char*>("abc"), 3), 3u);
    ASSERT_TRUE(file.sync());
    ASSERT_TRUE(file.close());
    EXPECT_EQ(scratch.content("target.bin"), "0123abc789");
}

// A file is known by its volume and file index, whichever name opens it:
// a second name of the file (a hard link) is the same file, a copy is not.
TEST(WindowsFiles, IdentityTellsTheVeryFile) {
    ScratchFolder scratch;
    // Both files hold the same four bytes, so neither size nor content can tell them apart.
    scratch.file("a.bin", "same");
    scratch.file("copy.bin", "same");
    std::filesystem::create_hard_link(std::filesystem::u8path(scratch.path("a.bin")),
                                      std::filesystem::u8path(scratch.path("link.bin")));
    InputFile a, link, copy;
    ReadWriteFile written;
    // The handles are open together, two for reading and one for writing on the same file, so the
    // classes must share access with each other.
    ASSERT_TRUE(a.open(scratch.path("a.bin")) && link.open(scratch.path("link.bin")) &&
                copy.open(scratch.path("copy.bin")) && written.open(scratch.path("a.bin")));
    EXPECT_TRUE(a.identity().known);
    EXPECT_TRUE(a.identity().sameFileAs(link.identity()));
    EXPECT_TRUE(a.identity().sameFileAs(written.identity()));
    EXPECT_FALSE(a.identity().sameFileAs(copy.identity()));
    // A file that was never opened has no known identity, and an unknown one equals nothing, not
    // even itself. Two files that could not be identified are therefore never taken for the same.
    InputFile closed;
    EXPECT_FALSE(closed.identity().known);
    EXPECT_FALSE(closed.identity().sameFileAs(closed.identity()));
}

TEST(WindowsFiles, InputFileReportsEndAndKeepsPositionsAbsolute) {
    ScratchFolder scratch;
    scratch.file("five.bin", "ABCDE");
    InputFile file;
    ASSERT_TRUE(file.open(scratch.path("five.bin")));
    unsigned char bytes[8];
    // From offset 3 two of the five bytes are left, so a request for eight returns 2 and marks the
    // end. A further readByte gives -1, which no byte value can be.
    ASSERT_TRUE(file.seek(3));
    EXPECT_EQ(file.read(bytes, sizeof bytes), 2u);
    EXPECT_TRUE(file.ended());
    EXPECT_EQ(file.readByte(), -1);
    // A successful seek takes back the end mark, and 1 counts from the start of the file: the next
    // byte is 'B'.
    ASSERT_TRUE(file.seek(1));
    EXPECT_FALSE(file.ended());
    EXPECT_EQ(file.readByte(), 'B');
    // Seeking past the end is allowed and shows up as a read of 0 bytes. A negative offset is
    // refused and sets the failed state, which clearState takes away before the file is used
    // again.
    ASSERT_TRUE(file.seek(100));
    EXPECT_EQ(file.read(bytes, 1), 0u);
    EXPECT_FALSE(file.seek(-1));
    EXPECT_TRUE(file.failed());
    file.clearState();
    ASSERT_TRUE(file.seek(0));
    EXPECT_EQ(file.readByte(), 'A');
}

// Offsets past 4 GiB reach the right bytes (the file is sparse where the
// file system allows it).
TEST(WindowsFiles, ReachesOffsetsBeyondFourGiB) {
    ScratchFolder scratch;
    scratch.file("big.bin", "head");
    // 5 GiB and 7 bytes. Cut to 32 bits this would be 1 GiB and 7 bytes, so the size check below
    // would see a far shorter file. The shift starts from a 64-bit 5 because it would overflow an
    // int.
    const std::int64_t offset = (std::int64_t{5} << 30) + 7;
    {
        ReadWriteFile file;
        ASSERT_TRUE(file.open(scratch.path("big.bin")));
        ASSERT_TRUE(file.seek(offset));
        ASSERT_EQ(file.write(reinterpret_cast<const unsigned char*>("tail"), 4), 4u);
        ASSERT_TRUE(file.close());
    }
    EXPECT_EQ(std::filesystem::file_size(std::filesystem::u8path(scratch.path("big.bin"))),
              static_cast<std::uintmax_t>(offset + 4));
    InputFile file;
    ASSERT_TRUE(file.open(scratch.path("big.bin")));
    // One byte before the tail lies in the gap that was never written and reads as zero. With the
    // four letters that makes 5 bytes, and the expected string needs its explicit length because
    // the literal begins with a zero.
    ASSERT_TRUE(file.seek(offset - 1));
    unsigned char bytes[8];
    ASSERT_EQ(file.read(bytes, sizeof bytes), 5u);
    EXPECT_EQ(std::string(bytes, bytes + 5), std::string("\0tail", 5));
}

TEST(WindowsFiles, TextFileDropsCarriageReturnsAndEndsAtCtrlZ) {
    ScratchFolder scratch;
    // The escape \x1a ends at '[', which is no hex digit. The section after it must not appear in
    // the text.
    scratch.file("patch.ini", std::string("[A=1]\r\n[B=2]\r\n\x1a[C=3]\r\n"));
    TextFile file;
    ASSERT_TRUE(file.open(scratch.path("patch.ini")));
    std::string text;
    // The result stays an int until it has been compared with endOfInput; narrowed first, a byte
    // could be mistaken for the end.
    for (int c = file.get(); c != TextFile::endOfInput; c = file.get()) text.push_back(static_cast<char>(c));
    EXPECT_EQ(text, "[A=1]\n[B=2]\n");
}
