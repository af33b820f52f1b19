// The report as text for people: the entries as read, the patch set, the
// files, the instances, the findings and the verdict.
#pragma once

#include "analysis/report.h"
#include "check/report_output.h"

#include <vector>

namespace vpatcher {

// Writes it on standard output, reading the patch file's entries anew, and
// counts its findings: the status is 1 when the run would stop or a finding
// is an error (with strict, a warning too), or the patch file changed while
// it was read.
PatchResult writeHumanReport(const Report& report, const OutputOptions& options);
// The same with the default options; returns the greater of `status` and
// the report's own.
int writeHumanReport(const Report& report, int status);

// After the reports of several patch files: one line for each.
void writeHumanSummary(const std::vector<PatchResult>& results);

}  // namespace vpatcher
