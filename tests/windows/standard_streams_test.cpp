#include "platform/binary_file.h"
#include "platform/console.h"
#include "platform/windows/wide_text.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>
#include <string>
#include <windows.h>

using namespace vpatcher;

namespace {

constexpr DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

// Puts the test program's own standard handles back, closing any that a
// test left in their place.
class SavedStandardHandles {
public:
    SavedStandardHandles() {
        for (int i = 0; i < 3; ++i) saved_[i] = GetStdHandle(streams[i]);
    }
    ~SavedStandardHandles() {
        for (int i = 0; i < 3; ++i) {
            HANDLE now = GetStdHandle(streams[i]);
            if (now != saved_[i] && now != nullptr && now != INVALID_HANDLE_VALUE) CloseHandle(now);
            SetStdHandle(streams[i], saved_[i]);
        }
    }

private:
    HANDLE saved_[3];
};

bool isNullDevice(HANDLE handle) {
    // NUL is a character device that reads as empty.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR;
}

}  // namespace

TEST(StandardStreams, MissingHandlesBecomeTheNullDevice) {
    SavedStandardHandles restore;
    for (DWORD which : streams) SetStdHandle(which, nullptr);
    SetStdHandle(STD_ERROR_HANDLE, INVALID_HANDLE_VALUE);

    ASSERT_TRUE(console::secureStandardStreams());
    for (DWORD which : streams) EXPECT_TRUE(isNullDevice(GetStdHandle(which))) << which;
    char byte;
    DWORD got = 1;
    EXPECT_TRUE(ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr));
    EXPECT_EQ(got, 0u);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "x", 1, &written, nullptr));
    EXPECT_EQ(written, 1u);
}

// A standard handle whose value was closed could be handed out again to the
// next file opened, which would then receive the dialogue.
TEST(StandardStreams, AClosedHandleValueIsNotLeftForAFileToTake) {
    ScratchFolder scratch;
    scratch.file("target.bin", "original");
    SavedStandardHandles restore;
    HANDLE stale = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
    ASSERT_NE(stale, INVALID_HANDLE_VALUE);
    SetStdHandle(STD_OUTPUT_HANDLE, stale);
    CloseHandle(stale);

    ASSERT_TRUE(console::secureStandardStreams());
    EXPECT_TRUE(isNullDevice(GetStdHandle(STD_OUTPUT_HANDLE)));
    {
        ReadWriteFile target;
        ASSERT_TRUE(target.open(scratch.path("target.bin")));
        console::write("dialogue");
        console::endLine();
        ASSERT_TRUE(target.close());
    }
    EXPECT_EQ(scratch.content("target.bin"), "original");
}

TEST(StandardStreams, OpenHandlesAreKept) {
    SavedStandardHandles restore;
    HANDLE reading = nullptr, writing = nullptr;
    ASSERT_TRUE(CreatePipe(&reading, &writing, nullptr, 0));
    SetStdHandle(STD_INPUT_HANDLE, reading);
    SetStdHandle(STD_OUTPUT_HANDLE, writing);

    ASSERT_TRUE(console::secureStandardStreams());
    EXPECT_EQ(GetStdHandle(STD_INPUT_HANDLE), reading);
    EXPECT_EQ(GetStdHandle(STD_OUTPUT_HANDLE), writing);
}

// A regular file stays the stream it was given as (a file of answers, a
// log); a folder's handle, which Wine gives in place of a closed stream,
// takes no writing and becomes the null device.
TEST(StandardStreams, FilesAreKeptAndFoldersReplaced) {
    ScratchFolder scratch;
    scratch.file("answers.txt", "y\n");
    scratch.folder("sub");
    SavedStandardHandles restore;
    const std::wstring file = windows::toWide(scratch.path("answers.txt"), windows::TextEncoding::Utf8);
    const std::wstring folder = windows::toWide(scratch.path("sub"), windows::TextEncoding::Utf8);
    HANDLE answers = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE directory = CreateFileW(folder.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(answers, INVALID_HANDLE_VALUE);
    ASSERT_NE(directory, INVALID_HANDLE_VALUE);
    SetStdHandle(STD_INPUT_HANDLE, answers);
    SetStdHandle(STD_OUTPUT_HANDLE, directory);

    ASSERT_TRUE(console::secureStandardStreams());
    EXPECT_EQ(GetStdHandle(STD_INPUT_HANDLE), answers);
    EXPECT_TRUE(isNullDevice(GetStdHandle(STD_OUTPUT_HANDLE)));
    CloseHandle(directory);  // the file and the null device are closed with the saved handles put back
}
