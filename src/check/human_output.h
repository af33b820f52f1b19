// The report as text for people: the entries as read, the patch set, the
// files, the instances, the findings and the verdict; after several patch
// files, a summary with one line for each.
#pragma once

#include "check/report_printer.h"

#include <memory>

namespace vpatcher {

std::unique_ptr<ReportPrinter> humanPrinter(const OutputOptions& options);

}  // namespace vpatcher
