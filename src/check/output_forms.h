// vpatch-check's output formats, one row each: the option that chooses it,
// the printer of its reports and the printer of its plans. A new format is
// one more printer file and one more row.
#pragma once

#include "check/plan_printer.h"
#include "check/report_printer.h"

#include <memory>
#include <span>
#include <string_view>

namespace vpatcher {

struct OutputForm {
    std::string_view option;  // "--json"; empty for the form without an option
    // Null for a form of plans only.
    std::unique_ptr<ReportPrinter> (*reportPrinter)(const OutputOptions& options);
    std::unique_ptr<PlanPrinter> (*planPrinter)();
    // A checked plan, with its digest, absolute paths and blocks; otherwise
    // only the answers to the run's menus.
    bool checkedPlan;
};

// Every format, the one without an option first; usage errors name two
// options given together in this order.
std::span<const OutputForm> outputForms();

}  // namespace vpatcher
