// How vpatch-check and vpatch-make begin and end, around their own run: the
// standard streams made safe before any file is opened, Ctrl+C ending the
// run, no memory worded as the tool's fault, and a standard output that
// failed ending it with the tool's own status. main returns what it returns.
#pragma once

#include <string_view>

namespace vpatcher {

struct ToolStart {
    std::string_view name;  // "vpatch-check", as its messages begin
    int streamsUnsafe;      // a standard stream is closed and cannot be made safe
    int outOfMemory;
    int outputFailed;       // standard output did not take everything
};

int runTool(int argc, char** argv, const ToolStart& start, int (*run)(int count, const char* const* values));

}  // namespace vpatcher
