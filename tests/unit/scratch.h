// Test support: a scratch folder per test, and the capture of a fatal stop.
#pragma once

#include "platform/console.h"
#include "patch/run_end.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace vpatcher {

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

// How a call of the run ended: its exit code (-1 when it went on) and the
// text it leaves for standard error.
struct EndSeen {
    int code = -1;
    std::string error;
};

inline EndSeen endOf(const RunEnd& stop) {
    return {stop.stopped() ? exitStatus(stop.code) : -1, stop.message};
}

}  // namespace vpatcher
