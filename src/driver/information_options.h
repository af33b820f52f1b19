#pragma once

// `vpatcher --help` and `vpatcher --version`: when the only argument is one
// of them and nothing of that name exists, writes the usage or the version to
// standard output and returns true; the run ends there with exit code 0.
// Otherwise writes nothing and returns false, and the argument is the patch
// INI file's path as always.

namespace vpatcher {

bool answerInformationOption(int argumentCount, const char* const* arguments);

}  // namespace vpatcher
