/*
 * Sums up what an apply plan's actions come to, and drives a printer through a plan in a fixed
 * order: each target with its instances, then the answers, then the end, which yields the text.
 */
#include "check/plan_printer.h"

namespace vpatcher {

PlanCounts applyCounts(const CheckedPlan& plan) {
    PlanCounts counts;
    for (const PlannedTarget& target : plan.targets)
        for (const PlannedInstance& instance : target.instances) {
            if (instance.install == noVariant)
                ++counts.left;
            else if (instance.install == instance.found)
                ++counts.already;
            else
                ++counts.install;
        }
    return counts;
}

std::string printPlan(const PlanOutline& outline, PlanPrinter& printer) {
    const CheckedPlan& plan = outline.plan;
    printer.beginPlan(plan);
    for (std::size_t t = 0; t < plan.targets.size(); ++t) {
        const PlannedTarget& target = plan.targets[t];
        printer.beginTarget(target);
        // Needs a row of bytes for each target and an entry for each instance; with an empty plan
        // nothing is indexed.
        for (std::size_t i = 0; i < target.instances.size(); ++i)
            printer.instance(target.instances[i], i + 1, outline.bytes[t][i]);
        printer.endTarget(target);
    }
    for (VariantIndex answer : outline.answers) printer.answer(answer);
    return printer.endPlan(plan, outline.counts);
}

}  // namespace vpatcher
