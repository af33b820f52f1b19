// The report as one JSON document, for scripts and CI: the same information
// as the text for people, with machine-readable names for every verdict.
#pragma once

#include "check/json_writer.h"
#include "analysis/report.h"
#include "check/report_output.h"

namespace vpatcher {

// The reports as one JSON document on standard output, {"schema": 2,
// "patches": [...], "exitStatus": the worst}, one patch or several alike.
// Each patch's object holds its entries, read anew from the patch file, its
// findings and its status: 1 when the run would stop or a finding is an
// error (with strict, a warning too), or the patch file changed while it
// was read. The reports are added one at a time, so that only one is ever
// held.
class JsonReports {
public:
    explicit JsonReports(const OutputOptions& options);
    PatchResult add(const Report& report);
    // Ends the document; returns the worst status.
    int finish();

private:
    OutputOptions options_;
    JsonWriter json_;
    int worst_ = 0;
};

}  // namespace vpatcher
