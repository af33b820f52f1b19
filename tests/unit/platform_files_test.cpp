// The platform layer's file rules over the system's primitives, and the
// test build's faults that wrap them.
#include "platform/append_file.h"
#include "platform/binary_file.h"
#include "platform/fault_injection.h"
#include "platform/file_attributes.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace vpatcher;

namespace {

namespace fs = std::filesystem;

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Disarms whatever a test armed, also when it fails half-way.
struct Faults {
    explicit Faults(const char* names) { armFaults(names); }
    ~Faults() { armFaults(""); }
};

// Without replace, a name that exists is left alone and so is the file that
// was to move. The same on Linux's own rename and on the plain POSIX way of
// linking and unlinking.
TEST(MoveFile, NeverTakesAnExistingNameUnlessToldTo) {
    ScratchDir scratch;
    std::string reason;
    const std::string from = scratch.file("new.tmp", "new"), to = scratch.path("t.bin");
    EXPECT_EQ(moveFile(from, to, false, reason), MoveResult::Moved) << reason;
    EXPECT_EQ(bytesOf(to), "new");
    EXPECT_FALSE(fs::exists(from));

    scratch.file("again.tmp", "again");
    EXPECT_EQ(moveFile(scratch.path("again.tmp"), to, false, reason), MoveResult::Taken);
    EXPECT_EQ(bytesOf(to), "new");
    EXPECT_EQ(bytesOf(scratch.path("again.tmp")), "again");
    EXPECT_EQ(moveFile(scratch.path("gone.tmp"), scratch.path("u.bin"), false, reason), MoveResult::Failed);
    EXPECT_FALSE(reason.empty());
}

// A link is a name of its own: without replace, one that leads nowhere is
// taken all the same; with replace, the link goes, not what it leads to.
TEST(MoveFile, ALinkIsANameOfItsOwn) {
    ScratchDir scratch;
    std::string reason;
    const std::string to = scratch.file("t.bin", "new");
    scratch.file("again.tmp", "again");
    std::error_code error;
    fs::create_symlink(scratch.path("nowhere"), scratch.path("dangling"), error);
    if (error) GTEST_SKIP() << "no symbolic links here";
    EXPECT_EQ(moveFile(scratch.path("again.tmp"), scratch.path("dangling"), false, reason), MoveResult::Taken);
    EXPECT_TRUE(fs::is_symlink(scratch.path("dangling")));
    fs::create_symlink(to, scratch.path("link"));
    EXPECT_EQ(moveFile(scratch.path("again.tmp"), scratch.path("link"), true, reason), MoveResult::Moved);
    EXPECT_FALSE(fs::is_symlink(scratch.path("link")));
    EXPECT_EQ(bytesOf(scratch.path("link")), "again");
    EXPECT_EQ(bytesOf(to), "new");
}

// Each line whole at the end, after an end of line where the file's last
// byte is not one; a failed or short write leaves the file as it was.
TEST(AppendFile, AppendsWholeLinesOrNothing) {
    struct Case {
        const char* faults;
        std::string before;
        bool appended;
        std::string after;
    };
    const Case cases[] = {
        {"", "", true, "line\n"},
        {"", "a\n", true, "a\nline\n"},
        {"", "cut sh", true, "cut sh\nline\n"},
        {"log-write", "a\n", false, "a\n"},
        {"log-short", "a\n", false, "a\n"},
        {"log-short", "cut sh", false, "cut sh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.faults) + " after \"" + c.before + "\"");
        ScratchDir scratch;
        const std::string path = c.before.empty() ? scratch.path("record") : scratch.file("record", c.before);
        const Faults faults(c.faults);
        AppendFile file;
        ASSERT_TRUE(file.open(path));
        EXPECT_EQ(file.appendLine("line\n"), c.appended);
        file.close();
        EXPECT_EQ(bytesOf(path), c.after);
    }
    ScratchDir scratch;
    AppendFile file;
    EXPECT_FALSE(file.open(scratch.path(".")));
}

// The faults of a read-write stream, each shown by one script of calls:
// three reads of the first four bytes, three writes over them, a sync and
// a close.
TEST(ReadWriteFile, EachFaultFailsItsOwnCallOnly) {
    struct Case {
        const char* faults;
        const char* script;
    };
    const Case cases[] = {
        {"", "r0123 r0123 r0123 w4 w4 w4 s1 c1"},
        {"rw-read", "r r r w4 w4 w4 s1 c1"},
        {"held-change", "r0123 r0122 r0123 w4 w4 w4 s1 c1"},
        {"read-back-change", "r0123 r0123 r0122 w4 w4 w4 s1 c1"},
        {"write", "r0123 r0123 r0123 w0 w4 w4 s1 c1"},
        {"third-write", "r0123 r0123 r0123 w4 w4 w0 s1 c1"},
        {"short-write", "r0123 r0123 r0123 w2 w4 w4 s1 c1"},
        {"sync", "r0123 r0123 r0123 w4 w4 w4 s0 c1"},
        {"close", "r0123 r0123 r0123 w4 w4 w4 s1 c0"},
        {"seek", "S S S S S S s1 c1"},
        {"input-read", "r0123 r0123 r0123 w4 w4 w4 s1 c1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        ScratchDir scratch;
        const std::string path = scratch.file("t.bin", "0123456789");
        const Faults faults(c.faults);
        ReadWriteFile file;
        ASSERT_TRUE(file.open(path));
        std::string script;
        for (int n = 0; n < 3; ++n) {
            unsigned char buffer[4] = {};
            if (!file.seek(0)) {
                script += "S ";
                continue;
            }
            const std::size_t got = file.read(buffer, 4);
            script += 'r';
            script.append(reinterpret_cast<const char*>(buffer), got);
            script += ' ';
        }
        for (int n = 0; n < 3; ++n) {
            if (!file.seek(0)) {
                script += "S ";
                continue;
            }
            script += 'w';
            script += std::to_string(file.write(reinterpret_cast<const unsigned char*>("abcd"), 4));
            script += ' ';
        }
        script += file.sync() ? "s1" : "s0";
        script += file.close() ? " c1" : " c0";
        EXPECT_EQ(script, c.script);
    }
}

// A stream other than the read-write one is not the target's: its writes,
// syncs and closes fail for no fault of those.
TEST(NewFile, KnowsNoFaultOfTheReadWriteStream) {
    ScratchDir scratch;
    const Faults faults("write,third-write,short-write,sync,close,rw-read");
    NewFile file;
    ASSERT_TRUE(file.create(scratch.path("made")));
    for (int n = 0; n < 3; ++n) EXPECT_TRUE(file.write(reinterpret_cast<const unsigned char*>("ab"), 2));
    EXPECT_TRUE(file.finish());
    EXPECT_EQ(bytesOf(scratch.path("made")), "ababab");
}

// With "input-read", an input file reads its first 64 KiB and fails behind
// them, by position and by offset; the patch files' text is read as ever.
TEST(InputFile, ReadsFailBehindTheFirst64KiBUnderTheReadFault) {
    ScratchDir scratch;
    const std::string path = scratch.file("t.bin", std::string(100000, 'x'));
    const Faults faults("input-read");
    std::vector<unsigned char> buffer(100000);
    struct Case {
        std::int64_t offset;
        std::size_t count;
        std::size_t got;
        bool failed;
    };
    const Case cases[] = {{0, 1000, 1000, false}, {0, 65536, 65536, false}, {65000, 1000, 536, true},
                          {65536, 1, 0, true},    {0, 100000, 65536, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.count));
        InputFile byPosition;
        ASSERT_TRUE(byPosition.open(path));
        ASSERT_TRUE(byPosition.seek(c.offset));
        EXPECT_EQ(byPosition.read(buffer.data(), c.count), c.got);
        EXPECT_EQ(byPosition.failed(), c.failed);
        InputFile byOffset;
        ASSERT_TRUE(byOffset.open(path));
        EXPECT_EQ(byOffset.readAt(c.offset, buffer.data(), c.count), c.got);
        EXPECT_EQ(byOffset.failed(), c.failed);
    }
    const std::string text = scratch.file("long.ini", std::string(70000, ';') + "\n");
    TextFile ini;
    ASSERT_TRUE(ini.open(text));
    int c = 0, count = 0;
    while ((c = ini.get()) >= 0) ++count;
    EXPECT_EQ(count, 70001);
    EXPECT_FALSE(ini.failed());
}

// A target under the read fault is read, never mapped: the fault is one of
// reads.
TEST(InputMapping, ATargetUnderTheReadFaultIsReadNotMapped) {
    ScratchDir scratch;
    const std::string path = scratch.file("big.bin", "");
    fs::resize_file(path, 17u << 20);
    for (const char* names : {"", "input-read"}) {
        SCOPED_TRACE(names);
        const Faults faults(names);
        InputFile file;
        ASSERT_TRUE(file.open(path));
        InputMapping mapping(file);
        EXPECT_EQ(mapping.view(0, 1, 0).data != nullptr, *names == '\0');
    }
}

// Every missing folder of the path is made, for this user alone: they hold
// the tools' own state.
TEST(MakeDirectories, MakesEveryMissingFolderForThisUserAlone) {
    ScratchDir scratch;
    std::string reason;
    EXPECT_TRUE(makeDirectories(scratch.path("a/b/c"), reason)) << reason;
    EXPECT_TRUE(makeDirectories(scratch.path("a/b/c"), reason)) << reason;
    for (const char* folder : {"a", "a/b", "a/b/c"}) {
        EXPECT_TRUE(fs::is_directory(scratch.path(folder))) << folder;
#ifndef _WIN32
        EXPECT_EQ(fs::status(scratch.path(folder)).permissions(), fs::perms::owner_all) << folder;
#endif
    }
    scratch.file("plain", "x");
    EXPECT_FALSE(makeDirectories(scratch.path("plain/d"), reason));
    EXPECT_FALSE(reason.empty());
}

#ifndef _WIN32
fs::perms modeOf(const std::string& path) { return fs::status(path).permissions() & fs::perms::mask; }

// Only the owner's write bit is added, through the open file, and taken
// back by revoke; setuid and the rest are kept. The bits before and after
// are those the change record gives.
TEST(WriteAccess, AddsTheOwnersWriteBitAndTakesItBack) {
    struct Case {
        unsigned before;
        unsigned after;
    };
    const Case cases[] = {{0444, 0644}, {0400, 0600}, {04555, 04755}, {0644, 0644}, {0600, 0600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before));
        ScratchDir scratch;
        const std::string path = scratch.file("t.bin", "data");
        fs::permissions(path, fs::perms(c.before));
        InputFile file;
        ASSERT_TRUE(file.openToMakeWritable(path));
        WriteAccess access;
        EXPECT_TRUE(access.grant(file, path));
        EXPECT_EQ(access.modeBefore(), c.before);
        EXPECT_EQ(access.modeAfter(), c.after);
        EXPECT_EQ(modeOf(path), fs::perms(c.after));
        access.revoke(file, path);
        EXPECT_EQ(modeOf(path), fs::perms(c.before));
    }
}

// The bits a file had before an installation, given back exactly.
TEST(RestorePermissionBits, GivesBackExactlyTheBits) {
    struct Case {
        unsigned now;
        unsigned bits;
    };
    const Case cases[] = {{0644, 0444}, {04755, 0755}, {0755, 04755}, {0640, 0640}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.now) + " to " + std::to_string(c.bits));
        ScratchDir scratch;
        const std::string path = scratch.file("t.bin", "data");
        fs::permissions(path, fs::perms(c.now));
        InputFile file;
        ASSERT_TRUE(file.open(path));
        EXPECT_TRUE(restorePermissionBits(file, path, c.bits));
        EXPECT_EQ(modeOf(path), fs::perms(c.bits));
    }
}
#endif

// The folder of a path, up to and including its last separator.
TEST(FolderOf, UpToTheLastSeparator) {
    struct Case {
        const char* path;
        const char* folder;
    };
#ifdef _WIN32
    const Case cases[] = {{"a\\b.bin", "a\\"}, {"a/b.bin", "a/"}, {"b.bin", "."}, {"C:b.bin", "C:"},
                          {"C:\\b.bin", "C:\\"}, {"\\b.bin", "\\"}};
#else
    // "\" is part of a name here.
    const Case cases[] = {{"a/b.bin", "a/"}, {"b.bin", "."}, {"/b.bin", "/"}, {"a\\b.bin", "."},
                          {"x/a\\b.bin", "x/"}, {"C:b.bin", "."}};
#endif
    for (const Case& c : cases) EXPECT_EQ(folderOf(c.path), c.folder) << c.path;
}

// Why the working directory could not be changed, in the words the tools
// quote.
TEST(ChangeDirectory, SaysWhyNot) {
    ScratchDir scratch;
    std::string why;
    EXPECT_FALSE(changeDirectory(scratch.path("missing"), why));
    EXPECT_EQ(why, "no such directory");
    EXPECT_FALSE(changeDirectory(scratch.file("plain", "x"), why));
    EXPECT_EQ(why, "not a directory");
}

}  // namespace
