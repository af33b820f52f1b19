/*
 * Keeps the program's arguments as owned texts with an argv-like pointer array over them.
 */
#include "platform/program_start.h"

#include "platform/os_process.h"

namespace vpatcher {

ProgramArguments::ProgramArguments(int count, char** values) : texts_(os::commandLineArguments(count, values)) {
    // These pointers lead into texts_, which must not change afterwards.
    for (const std::string& text : texts_) pointers_.push_back(text.c_str());
    pointers_.push_back(nullptr);
}

void endRunOnInterrupt() { os::endRunOnInterrupt(); }

}  // namespace vpatcher
