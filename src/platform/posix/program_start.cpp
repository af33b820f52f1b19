#include "platform/os_process.h"

namespace vpatcher {

namespace os {

// The bytes of argv as they are.
std::vector<std::string> commandLineArguments(int count, char** values) {
    std::vector<std::string> texts;
    for (int i = 0; i < count && values[i] != nullptr; ++i) texts.emplace_back(values[i]);
    return texts;
}

// Signals keep their own default.
void endRunOnInterrupt() {}

}  // namespace os

}  // namespace vpatcher
