// The report as one JSON document, for scripts and CI: the same information
// as the text for people, with machine-readable names for every verdict.
// Each patch's object holds its entries, read anew from the patch file, its
// findings and its status; the document's exitStatus is the worst.
#pragma once

#include "check/report_printer.h"

#include <memory>

namespace vpatcher {

std::unique_ptr<ReportPrinter> jsonPrinter();

}  // namespace vpatcher
