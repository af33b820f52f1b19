// The reports go to standard output in pieces, so that a long one never
// stands whole in memory.
#pragma once

#include "analysis/findings.h"

#include <string>

namespace vpatcher {

// Writes the text out and empties it once it has grown to a piece, or
// whatever it holds with `all`.
void writeOut(std::string& text, bool all = false);

// How the outputs turn findings into an exit status.
struct OutputOptions {
    bool strict = false;  // warnings fail the check too
};

// What one patch's report came to, as its output counted the findings.
struct PatchResult {
    std::string patch;
    int status = 0;  // 0 passes, 1 fails
    FindingTally tally;
};

}  // namespace vpatcher
