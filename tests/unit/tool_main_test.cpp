// How the tools begin and end around their own run: what the run returns
// passes through, and running out of memory is told with the tool's name
// and ends with its own status, which end-to-end cases cannot bring about.
#include "options/tool_main.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace vpatcher {
namespace {

constexpr ToolStart start{"vpatch-tool", 7, 5, 6};

int argumentCount(int count, const char* const*) { return count; }
int outOfMemory(int, const char* const*) { throw std::bad_alloc(); }

TEST(ToolMain, TheRunsStatusAndItsArgumentsPassThrough) {
    char program[] = "tool", first[] = "a", second[] = "b";
    char* values[] = {program, first, second, nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(runTool(3, values, start, argumentCount), 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ToolMain, OutOfMemoryIsToldWithTheToolsNameAndStatus) {
    char program[] = "tool";
    char* values[] = {program, nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(runTool(1, values, start, outOfMemory), 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vpatch-tool: out of memory\n");
}

}  // namespace
}  // namespace vpatcher
