// The system's side of the process, under the rules of
// program_start.h and signal_guard.h: one implementation for each platform.
#pragma once

#include <string>
#include <vector>

namespace vpatcher {

namespace os {

// The command-line arguments in UTF-8, from argv where the system gives
// them so (POSIX), or from the system's own wide command line (Windows).
std::vector<std::string> commandLineArguments(int count, char** values);
void endRunOnInterrupt();

// Holds back the signals that would end the process; gives what release
// needs to let them go again (those that were not held already).
unsigned long long holdEndingSignals();
void releaseEndingSignals(unsigned long long held);
void letOversizedWritesFail();

}  // namespace os

}  // namespace vpatcher
