#include "platform/program_start.h"

namespace vpatcher {

ProgramArguments::ProgramArguments(int count, char** values) {
    for (int i = 0; i < count && values[i] != nullptr; ++i) texts_.emplace_back(values[i]);
    for (const std::string& text : texts_) pointers_.push_back(text.c_str());
    pointers_.push_back(nullptr);
}

void endRunOnInterrupt() {}

}  // namespace vpatcher
