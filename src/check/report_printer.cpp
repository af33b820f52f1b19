/*
 * Walks each report through a printer in a fixed order and derives its status from the findings
 * counted on the way. printReports makes and prints one report after another, keeping just the
 * small results for the closing call.
 */
#include "check/report_printer.h"

#include "analysis/reader_items.h"
#include "platform/console.h"

#include <algorithm>

namespace vpatcher {

PatchResult printReport(const Report& report, const OutputOptions& options, ReportPrinter& printer) {
    PatchResult result;
    result.patch = report.patchPath;
    printer.beginPatch(report);
    // Stays true for a patch file that did not open, so that it is not taken for one that changed.
    bool alike = true;
    printer.beginEntries(report);
    if (report.opened)
        alike = visitItems(report, [&](const ReaderItem& item) { printer.entry(report, item); });
    printer.endEntries(report);
    printer.patchSet(report);
    printer.files(report);
    printer.beginTargets(report);
    for (const TargetReport& target : report.targets) {
        printer.beginTarget(report, target);
        for (const InstanceReport& instance : target.instances) printer.instance(report, instance);
        printer.endTarget(report, target);
    }
    printer.endTargets(report);
    // A patch file that changed while its entries were listed is among the
    // findings as an error.
    printer.beginFindings(report);
    visitFindings(report, !alike, [&](const Finding& finding) {
        // The tally must be complete before checkStatus reads it below, so counting does not
        // depend on what the printer shows.
        result.tally.count(finding);
        printer.finding(report, finding);
    });
    printer.endFindings(report);
    result.status = checkStatus(report, result.tally, options.strict);
    printer.endPatch(report, result);
    return result;
}

int printReports(const std::vector<std::string>& patches, const std::function<Report(const std::string&)>& check,
                 const OutputOptions& options, ReportPrinter& printer) {
    std::vector<PatchResult> results;
    int worst = 0;
    printer.beginReports(patches.size());
    for (const std::string& patch : patches) {
        results.push_back(printReport(check(patch), options, printer));
        worst = std::max(worst, results.back().status);
        // The report just printed is already in results, which can now be shorter than the number
        // given to beginReports; endReports is still called.
        if (console::outputFailed()) break;
    }
    printer.endReports(results, worst);
    return worst;
}

}  // namespace vpatcher
