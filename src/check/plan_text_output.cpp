// The checked plan's text, behind comment lines saying what made it and
// what carries it out. The plan's own codec writes it whole at the end, so
// that the text is exactly what vpatcher --plan reads back.
#include "check/plan_printer.h"

#include <memory>

namespace vpatcher {

namespace {

class PlanTextPrinter final : public PlanPrinter {
public:
    void beginPlan(const CheckedPlan&) override {}
    void beginTarget(const PlannedTarget&) override {}
    void instance(const PlannedInstance&, std::size_t, const PlannedBytes&) override {}
    void endTarget(const PlannedTarget&) override {}
    void answer(VariantIndex) override {}

    std::string endPlan(const CheckedPlan& plan, const PlanCounts&) override {
        return encodePlan(plan, plan.kind == PlanKind::Apply
                                    ? "A checked plan, made by vpatch-check --plan.\n"
                                      "vpatcher --plan FILE carries it out, once it has found every target as "
                                      "planned."
                                    : "A checked revert plan, made by vpatch-check --log from a change record.\n"
                                      "vpatcher --plan FILE carries it out, once it has found every block as "
                                      "planned.");
    }
};

}  // namespace

std::unique_ptr<PlanPrinter> planTextPrinter() { return std::make_unique<PlanTextPrinter>(); }

}  // namespace vpatcher
