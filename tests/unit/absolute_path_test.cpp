/*
 * Checks on systems other than Windows that absolutePath resolves empty, "." and ".." parts in the
 * text of a path and puts a relative one under the current folder.
 */
#include "platform/path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vpatcher {
namespace {

#ifndef _WIN32
std::string cwd() { return std::filesystem::current_path().string(); }

TEST(AbsolutePath, LexicallyNormalised) {
    const std::string here = cwd();
    ASSERT_FALSE(here.empty());
    // A folder directly below the root, such as /opt, has its last slash at 0 and gives an empty
    // parent, as the root itself does, so "../x.bin" is expected as /x.bin.
    const std::string parent = here == "/" ? "" : here.substr(0, here.rfind('/'));
    struct Case {
        std::string given, wanted;
    };
    const Case cases[] = {
        {"/a/b/c", "/a/b/c"},
        {"/a//b/./c/", "/a/b/c"},
        {"/a/b/../c", "/a/c"},
        {"/../..", "/"},
        {"/", "/"},
        {"//a", "/a"},
        {"x.bin", (here == "/" ? "" : here) + "/x.bin"},
        {"./t/../x.bin", (here == "/" ? "" : here) + "/x.bin"},
        {"../x.bin", parent + "/x.bin"},
        {"t\x01/a\tb\\c", (here == "/" ? "" : here) + "/t\x01/a\tb\\c"},
        {"...", (here == "/" ? "" : here) + "/..."},
    };
    for (const Case& c : cases) {
        std::string absolute;
        ASSERT_TRUE(absolutePath(c.given, absolute)) << c.given;
        EXPECT_EQ(absolute, c.wanted) << c.given;
    }
}
#endif

}  // namespace
}  // namespace vpatcher
