// The system's reason for a failure, as this program's messages quote it.
#pragma once

#include <string>

namespace vpatcher {

// The system's words as part of a sentence: the first letter in lower case
// unless the first word is a name such as "EIO" or "I/O".
std::string inSentence(std::string text);

}  // namespace vpatcher
