#include "platform/binary_file.h"
#include "platform/fault_injection.h"
#include "platform/file_attributes.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

namespace {

struct FaultsOff {
    ~FaultsOff() { armFaults(""); }
};

}  // namespace

TEST(WindowsMakeWritable, ClearsReadOnlyAndKeepsEveryOtherAttribute) {
    ScratchFolder scratch;
    windows::FileFlags all;
    all.readOnly = all.hidden = all.system = all.archive = all.notContentIndexed = true;
    scratch.file("all.bin", "data", all);
    windows::FileFlags before = scratch.flags("all.bin");
    ASSERT_TRUE(before.readOnly && before.hidden && before.system && before.archive);

    ASSERT_TRUE(makeWritable(scratch.path("all.bin")));
    windows::FileFlags after = scratch.flags("all.bin");
    EXPECT_FALSE(after.readOnly);
    EXPECT_EQ(after.hidden, before.hidden);
    EXPECT_EQ(after.system, before.system);
    EXPECT_EQ(after.archive, before.archive);
    EXPECT_EQ(after.notContentIndexed, before.notContentIndexed);
    ReadWriteFile file;
    EXPECT_TRUE(file.open(scratch.path("all.bin")));
}

TEST(WindowsMakeWritable, SucceedsOnWritableFileAndFailsOnMissingOne) {
    ScratchFolder scratch;
    scratch.file("rw.bin");
    EXPECT_TRUE(makeWritable(scratch.path("rw.bin")));
    EXPECT_FALSE(scratch.flags("rw.bin").readOnly);
    EXPECT_FALSE(makeWritable(scratch.path("missing.bin")));
}

TEST(WindowsMakeWritable, FailedChangeMattersOnlyForReadOnlyFile) {
    ScratchFolder scratch;
    windows::FileFlags flags;
    flags.readOnly = true;
    scratch.file("ro.bin", "data", flags);
    scratch.file("rw.bin");
    FaultsOff restore;
    armFaults("attr");
    EXPECT_FALSE(makeWritable(scratch.path("ro.bin")));
    EXPECT_TRUE(scratch.flags("ro.bin").readOnly);
    EXPECT_TRUE(makeWritable(scratch.path("rw.bin")));
}
