// What every program does first thing in main, before it opens any file.
#pragma once

#include <string>
#include <vector>

namespace vpatcher {

// The command-line arguments, in UTF-8 whatever the system's code page: on
// Windows read wide from the command line itself (the C runtime's argv
// holds them in the ANSI code page, which has no form for most names), on
// POSIX the bytes of argv as they are.
class ProgramArguments {
public:
    ProgramArguments(int count, char** values);
    ProgramArguments(const ProgramArguments&) = delete;
    ProgramArguments& operator=(const ProgramArguments&) = delete;

    int count() const { return static_cast<int>(texts_.size()); }
    // count() values and a null pointer, as argv is.
    const char* const* values() const { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<const char*> pointers_;
};

// Ctrl+C and Ctrl+Break end the run as the system's own handling does on
// Windows: with STATUS_CONTROL_C_EXIT, also under hosts whose handling would
// end it with 0, so that a script sees the failure. An installation holds
// them back first (SignalGuard). POSIX signals keep their own default.
void endRunOnInterrupt();

}  // namespace vpatcher
