// The answers for vpatcher's dialogue: "y" to its confirmation, then a
// letter or "x" for each menu, one a line, in run order.
#include "check/plan_printer.h"
#include "check/plan.h"

#include <memory>

namespace vpatcher {

namespace {

class AnswersPrinter final : public PlanPrinter {
public:
    void beginPlan(const CheckedPlan&) override { text_ = "y\n"; }
    void beginTarget(const PlannedTarget&) override {}
    void instance(const PlannedInstance&, std::size_t, const PlannedBytes&) override {}
    void endTarget(const PlannedTarget&) override {}

    void answer(VariantIndex answer) override {
        text_ += answerLetter(answer);
        text_ += '\n';
    }

    std::string endPlan(const CheckedPlan&, const PlanCounts&) override { return std::move(text_); }

private:
    std::string text_;
};

}  // namespace

std::unique_ptr<PlanPrinter> answersPrinter() { return std::make_unique<AnswersPrinter>(); }

}  // namespace vpatcher
