// The check of a patch that vpatch-make has written, with vpatch-check's
// analysis: its files loaded as the run loads them, variants that could
// never be reported, and the run over the sample files, recorded.
#pragma once

#include "check/report.h"
#include "make/samples.h"

#include <string>
#include <vector>

namespace vpatcher {

struct MakeFinding {
    Severity severity = Severity::Error;
    std::string message;
};

// Reads the patch INI file back from dir as the run reads it, its files
// taken from dir as a run started there takes them, and finds what keeps
// the patch from being sound: a sample that the run does not report as its
// own variant at its offset, a variant equal to an earlier one at every
// fixed position. A variant with a single sample is a warning: the
// positions where its installations differ could not be learned.
std::vector<MakeFinding> checkWrittenPatch(const std::string& dir, const std::string& iniName, const MadePatch& patch);

}  // namespace vpatcher
