// Test support: a scratch folder per test, and the capture of a fatal stop.
#pragma once

#include "platform/console.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

// A folder of its own for one test, removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Writes the bytes into a new file of that name; returns its path.
    std::string file(const std::string& name, std::string_view bytes) const;
    std::string path(const std::string& name) const;

private:
    std::filesystem::path root_;
};

// What a call that may end the run left behind: the exit code it ended with
// (-1 when it returned) and everything it wrote to standard error.
struct Stop {
    int code = -1;
    std::string error;
};

template <class Call>
Stop captureStop(Call&& call) {
    console::flush();
    testing::internal::CaptureStderr();
    Stop stop;
    try {
        call();
    } catch (const ProcessEnd& end) {
        stop.code = end.code;
    }
    console::flush();
    stop.error = testing::internal::GetCapturedStderr();
    return stop;
}
