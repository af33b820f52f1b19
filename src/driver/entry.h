#pragma once

#include "patch/run_end.h"

namespace vpatcher {

// The whole run: banner, command line, patch INI file, confirmation, patch
// set and targets. Writes the message of the stop it ends with and returns
// its exit code.
int runEntry(int argumentCount, const char* const* arguments);

// The banner every run begins with.
void printBanner();

// The stop's message on standard error; its exit code.
int end(const RunEnd& stop);

// No memory for the patch INI file's values: "out of memory", exit code 3.
RunEnd storeOutOfMemoryStop();

}  // namespace vpatcher
