#include "platform/dir_search.h"
#include "platform/fault_injection.h"
#include "platform/system_reason.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace vpatcher;

namespace {

using Names = std::vector<std::string>;

// A folder that is not there, or a name that cannot be one, holds no files:
// the search is complete, and empty.
TEST(FindFiles, AFolderThatIsNotThereHoldsNoFiles) {
    ScratchDir scratch;
    scratch.file("plain.bin", "data");
    std::filesystem::create_directory(scratch.path("sub"));
    scratch.file("sub/in.bin", "data");
    const std::string longName(300, 'n');
    for (const std::string& mask : {scratch.path("missing/*.bin"), scratch.path("plain.bin/*.bin"),
                                    scratch.path(longName + "/*.bin"), scratch.path("sub/*.txt")}) {
        FileSearch search = findFiles(mask);
        EXPECT_TRUE(search.listed) << mask << ": " << search.reason;
        EXPECT_EQ(search.names, Names{}) << mask;
    }
    EXPECT_EQ(findFiles(scratch.path("sub/*.bin")).names, Names{"in.bin"});
}

// A listing that fails midway gives no names at all: the ones read before
// the failure are not the folder's contents.
TEST(FindFiles, AListingThatFailsMidwayGivesNoNames) {
    ScratchDir scratch;
    std::filesystem::create_directory(scratch.path("sub"));
    for (const char* name : {"sub/a.bin", "sub/b.bin", "sub/c.bin"}) scratch.file(name, "data");
    armFaults("dir-read");
    FileSearch search = findFiles(scratch.path("sub/*.bin"));
    armFaults("");
    EXPECT_FALSE(search.listed);
    EXPECT_EQ(search.names, Names{});
    // The system's words, set in a sentence.
    ASSERT_FALSE(search.reason.empty());
    EXPECT_EQ(search.reason, inSentence(search.reason));
}

#ifndef _WIN32
// A folder that may be listed but not searched names its entries, yet none
// can be looked at: that is no empty folder either.
TEST(FindFiles, AFolderWithoutSearchPermissionCannotBeRead) {
    namespace fs = std::filesystem;
    ScratchDir scratch;
    fs::create_directory(scratch.path("sub"));
    scratch.file("sub/in.bin", "data");
    fs::permissions(scratch.path("sub"), fs::perms::owner_read);
    std::error_code error;
    const bool denied = !fs::exists(scratch.path("sub/in.bin"), error) && error;
    FileSearch search = findFiles(scratch.path("sub/*.bin"));
    fs::permissions(scratch.path("sub"), fs::perms::owner_all);
    if (!denied) GTEST_SKIP() << "permissions deny nothing here (run as root)";
    EXPECT_FALSE(search.listed);
    EXPECT_EQ(search.reason, "permission denied");
}

// A link that leads back to itself is there, yet opens as no folder.
TEST(FindFiles, ALinkLoopIsAFolderThatCannotBeRead) {
    ScratchDir scratch;
    std::filesystem::create_directory_symlink("loop", scratch.path("loop"));
    FileSearch search = findFiles(scratch.path("loop/*.bin"));
    EXPECT_FALSE(search.listed);
    EXPECT_EQ(search.reason, "too many levels of symbolic links");
}
#endif

TEST(InSentence, LowersTheFirstLetterOfAnOrdinaryWordOnly) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"Input/output error", "input/output error"},
        {"Access is denied", "access is denied"},
        {"Permission denied by NFS", "permission denied by NFS"},
        {"A device attached to the system is not functioning", "a device attached to the system is not functioning"},
        {"EIO on read", "EIO on read"},
        {"I/O device error", "I/O device error"},
        {"access denied", "access denied"},
        {"", ""},
        {"\xC3\x89lan", "\xC3\x89lan"},
    };
    for (const Case& c : cases) EXPECT_EQ(inSentence(c.text), c.expected) << c.text;
}

}  // namespace
