/*
 * Sets attributes on scratch files, has WriteAccess make them writable, and reads the attributes
 * back by name. The order is the same throughout: an InputFile is opened with openToMakeWritable,
 * grant clears read-only through it, and revoke on the same WriteAccess puts it back. The
 * InputFile stays open in between, since the change goes through the open file and not through the
 * path.
 */
#include "platform/binary_file.h"
#include "platform/fault_injection.h"
#include "platform/file_attributes.h"
#include "scratch_folder.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace vpatcher;

namespace {

// Disarms the faults when the test leaves its scope, also when an ASSERT returns early. An armed
// fault would otherwise reach the tests that run later in the process.
struct FaultsOff {
    ~FaultsOff() { armFaults(""); }
};

}  // namespace

TEST(WindowsMakeWritable, ClearsReadOnlyAndKeepsEveryOtherAttribute) {
    ScratchFolder scratch;
    windows::FileFlags all;
    all.readOnly = all.hidden = all.system = all.archive = all.notContentIndexed = true;
    scratch.file("all.bin", "data", all);
    // Read back from the disk and used as the measure below, because a file system need not keep
    // each attribute asked for. notContentIndexed is left out of the assertion and just has to
    // stay as it was found.
    windows::FileFlags before = scratch.flags("all.bin");
    ASSERT_TRUE(before.readOnly && before.hidden && before.system && before.archive);

    InputFile open;
    ASSERT_TRUE(open.openToMakeWritable(scratch.path("all.bin")));
    WriteAccess access;
    ASSERT_TRUE(access.grant(open, scratch.path("all.bin")));
    windows::FileFlags after = scratch.flags("all.bin");
    EXPECT_FALSE(after.readOnly);
    EXPECT_EQ(after.hidden, before.hidden);
    EXPECT_EQ(after.system, before.system);
    EXPECT_EQ(after.archive, before.archive);
    EXPECT_EQ(after.notContentIndexed, before.notContentIndexed);
    // The practical proof: a read-only file cannot be opened for writing, so this succeeds because
    // of the grant.
    ReadWriteFile file;
    EXPECT_TRUE(file.open(scratch.path("all.bin")));
    file.close();

    // Put back for a file that is then left unwritten: every attribute as
    // it was.
    access.revoke(open, scratch.path("all.bin"));
    after = scratch.flags("all.bin");
    EXPECT_TRUE(after.readOnly);
    EXPECT_EQ(after.hidden, before.hidden);
    EXPECT_EQ(after.system, before.system);
    EXPECT_EQ(after.archive, before.archive);
    EXPECT_EQ(after.notContentIndexed, before.notContentIndexed);
}

// The change reaches the file that is open, not the one its name leads to
// by now: the open file was renamed and another put in its place.
TEST(WindowsMakeWritable, ChangesTheOpenFileNotTheName) {
    ScratchFolder scratch;
    windows::FileFlags readOnly;
    readOnly.readOnly = true;
    scratch.file("t.bin", "data", readOnly);
    scratch.file("other.bin", "data", readOnly);
    InputFile open;
    ASSERT_TRUE(open.openToMakeWritable(scratch.path("t.bin")));
    // After the two renames the open file is called "moved.bin", and "t.bin" is the former
    // "other.bin". Both are read-only, so whichever one is changed gives itself away.
    std::filesystem::rename(std::filesystem::u8path(scratch.path("t.bin")),
                            std::filesystem::u8path(scratch.path("moved.bin")));
    std::filesystem::rename(std::filesystem::u8path(scratch.path("other.bin")),
                            std::filesystem::u8path(scratch.path("t.bin")));
    WriteAccess access;
    ASSERT_TRUE(access.grant(open, scratch.path("t.bin")));
    EXPECT_FALSE(scratch.flags("moved.bin").readOnly);
    EXPECT_TRUE(scratch.flags("t.bin").readOnly);
}

TEST(WindowsMakeWritable, SucceedsOnWritableFileAndFailsWithoutOpenFile) {
    ScratchFolder scratch;
    scratch.file("rw.bin");
    InputFile open;
    ASSERT_TRUE(open.openToMakeWritable(scratch.path("rw.bin")));
    WriteAccess access;
    // Nothing has to be cleared here, and that counts as success. Without an open file grant
    // fails.
    EXPECT_TRUE(access.grant(open, scratch.path("rw.bin")));
    EXPECT_FALSE(scratch.flags("rw.bin").readOnly);
    InputFile closed;
    EXPECT_FALSE(WriteAccess().grant(closed, scratch.path("missing.bin")));
}

TEST(WindowsMakeWritable, FailedChangeMattersOnlyForReadOnlyFile) {
    ScratchFolder scratch;
    windows::FileFlags flags;
    flags.readOnly = true;
    scratch.file("ro.bin", "data", flags);
    scratch.file("rw.bin");
    InputFile readOnly, writable;
    ASSERT_TRUE(readOnly.openToMakeWritable(scratch.path("ro.bin")));
    ASSERT_TRUE(writable.openToMakeWritable(scratch.path("rw.bin")));
    // Declared before the faults are armed, so there is no moment at which they are armed without
    // it.
    FaultsOff restore;
    armFaults("attr");
    EXPECT_FALSE(WriteAccess().grant(readOnly, scratch.path("ro.bin")));
    EXPECT_TRUE(scratch.flags("ro.bin").readOnly);
    // The same armed fault does no harm here: the file was writable already, so the result does
    // not hang on the change.
    EXPECT_TRUE(WriteAccess().grant(writable, scratch.path("rw.bin")));
}
