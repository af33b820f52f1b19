// One walk over the check's reports, told to a printer: the human text and
// the JSON document are printers, and a new output format is one more.
#pragma once

#include "analysis/findings.h"
#include "analysis/report.h"
#include "check/report_output.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vpatcher {

// The parts of the reports in the order every output shows them. A printer
// writes its text out as it goes (writeOut), so that a long report never
// stands whole in memory; it decides which parts it shows.
class ReportPrinter {
public:
    virtual ~ReportPrinter() = default;

    // `patches`: how many reports are to come.
    virtual void beginReports(std::size_t patches) = 0;
    virtual void beginPatch(const Report& report) = 0;
    // The entries as the patch file is read anew, when it opened.
    virtual void beginEntries(const Report& report) = 0;
    virtual void entry(const Report& report, const ReaderItem& item) = 0;
    virtual void endEntries(const Report& report) = 0;
    virtual void patchSet(const Report& report) = 0;
    virtual void files(const Report& report) = 0;
    virtual void beginTargets(const Report& report) = 0;
    virtual void beginTarget(const Report& report, const TargetReport& target) = 0;
    virtual void instance(const Report& report, const InstanceReport& instance) = 0;
    virtual void endTarget(const Report& report, const TargetReport& target) = 0;
    virtual void endTargets(const Report& report) = 0;
    virtual void beginFindings(const Report& report) = 0;
    virtual void finding(const Report& report, const Finding& finding) = 0;
    virtual void endFindings(const Report& report) = 0;
    // The run's verdict and what the findings came to.
    virtual void endPatch(const Report& report, const PatchResult& result) = 0;
    // The reports written, as far as standard output took them; `worst`,
    // the greatest of their statuses.
    virtual void endReports(const std::vector<PatchResult>& results, int worst) = 0;
};

// Walks one report through the printer and counts its findings: the status
// is 1 when the run would stop or a finding is an error (with strict, a
// warning too), or the patch file changed while it was read.
PatchResult printReport(const Report& report, const OutputOptions& options, ReportPrinter& printer);

// Every patch's report, made one at a time and printed before the next is
// made, until standard output fails; returns the worst status.
int printReports(const std::vector<std::string>& patches, const std::function<Report(const std::string&)>& check,
                 const OutputOptions& options, ReportPrinter& printer);

}  // namespace vpatcher
