// The report as one JSON document, for scripts and CI: the same information
// as the text for people, with machine-readable names for every verdict.
#pragma once

#include "check/json_writer.h"
#include "check/report.h"
#include "check/report_output.h"

namespace vpatcher {

// Writes it on standard output as a document of its own ("schema": 1),
// reading the patch file's entries anew, and counts its findings: the status
// is 1 when the run would stop or a finding is an error (with strict, a
// warning too), or the patch file changed while it was read. The document
// holds the status too.
PatchResult writeJsonReport(const Report& report, const OutputOptions& options);
// The same with the default options; returns the greater of `status` and
// the report's own.
int writeJsonReport(const Report& report, int status);

// Several patch files in one document: {"schema": 1, "patches": [...],
// "exitStatus": the worst}, each patch as its own document would show it.
// The reports are added one at a time, so that only one is ever held.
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
