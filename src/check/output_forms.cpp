#include "check/output_forms.h"

#include <array>

namespace vpatcher {

namespace {

constexpr std::array forms{
    OutputForm{"", humanPrinter, planTextPrinter, true},
    OutputForm{"--answers", nullptr, answersPrinter, false},
    OutputForm{"--json", jsonPrinter, planJsonPrinter, true},
};

}  // namespace

std::span<const OutputForm> outputForms() { return forms; }

}  // namespace vpatcher
