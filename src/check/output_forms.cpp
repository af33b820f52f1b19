/*
 * Keeps one static table that pairs each format's option with the functions that make its
 * printers, and hands it out as a span that stays valid for the whole run.
 */
#include "check/output_forms.h"

#include <array>

namespace vpatcher {

// The printers, each defined in the file of its format.
std::unique_ptr<ReportPrinter> humanPrinter(const OutputOptions& options);
std::unique_ptr<PlanPrinter> planTextPrinter();
std::unique_ptr<ReportPrinter> jsonPrinter(const OutputOptions& options);
std::unique_ptr<PlanPrinter> planJsonPrinter();
std::unique_ptr<PlanPrinter> answersPrinter();

namespace {

// The first row is the default that Arguments starts from, so it has to stay first.
constexpr std::array forms{
    OutputForm{"", humanPrinter, planTextPrinter, true},
    OutputForm{"--answers", nullptr, answersPrinter, false},
    OutputForm{"--json", jsonPrinter, planJsonPrinter, true},
};

}  // namespace

std::span<const OutputForm> outputForms() { return forms; }

}  // namespace vpatcher
