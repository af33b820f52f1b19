// The check of a patch that vpatch-make has written, with vpatch-check's
// analysis: its files loaded as the run loads them, variants that could
// never be reported, and the run over the sample files, collected.
#pragma once

#include "analysis/report.h"
#include "make/samples.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vpatcher {

struct MakeFinding {
    Severity severity = Severity::Error;
    FindingCode code = FindingCode::SampleNotFound;
    std::string message;
};

// What the check of a made patch needs to know beside its files.
struct MadeFrom {
    // A pair: a sample file that holds the block more than once is a fault
    // of the block's length, and this is the fewest bytes that would do.
    bool pair = false;
    std::optional<std::int64_t> uniqueLength;
    // DEST_MASK names one file: the samples are that file's own bytes.
    bool oneTarget = false;
};

// Reads the patch INI file back from dir as the run reads it, its files
// taken from dir as a run started there takes them, and finds what keeps
// the patch from being sound: a sample that the run does not report as its
// own variant at its offset, a variant equal to an earlier one at every
// fixed position, a block found more than once in a sample file of a pair.
// A variant with a single sample is a warning when nothing else tells where
// its installations may differ: no position of the mask is variable and
// DEST_MASK may name more than one file.
std::vector<MakeFinding> checkWrittenPatch(const std::string& dir, const std::string& iniName, const MadePatch& patch,
                                           const MadeFrom& from);

}  // namespace vpatcher
