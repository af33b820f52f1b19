// One walk over a plan, told to a printer: the checked plan's text, the same
// plan as JSON and the answers for the dialogue are printers, and a new
// output format for plans is one more.
#pragma once

#include "patch/checked_plan.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vpatcher {

// The bytes of a planned instance, beside it in the same order.
struct PlannedBytes {
    Bytes now;     // the block as the plan found it
    Bytes writes;  // what the action writes there; empty to leave it
};
using PlanBytes = std::vector<std::vector<PlannedBytes>>;  // per target, per instance

struct PlanCounts {
    std::size_t install = 0;  // blocks the plan writes
    // Apply: instances left ("x"). Revert: lines of the change record it
    // cannot revert.
    std::size_t left = 0;
    // Apply: installs of the variant the block holds already, which write
    // nothing. Revert: blocks that hold what they held before already.
    std::size_t already = 0;
};

// What an apply plan's actions come to.
PlanCounts applyCounts(const CheckedPlan& plan);

// A plan as its outputs see it. The checked plan and its bytes are filled in
// only for the forms that print a checked plan; the answers always are.
struct PlanOutline {
    CheckedPlan plan;
    PlanBytes bytes;
    PlanCounts counts;
    // The answer to each of the run's menus, in run order: what the dialogue
    // is to be told to make the same changes.
    std::vector<VariantIndex> answers;
};

// The parts of a plan in the order the walk hands them out; a printer keeps
// those it shows and gives its text at the end.
class PlanPrinter {
public:
    virtual ~PlanPrinter() = default;

    virtual void beginPlan(const CheckedPlan& plan) = 0;
    virtual void beginTarget(const PlannedTarget& target) = 0;
    // `number`: the instance's place in its target, from 1.
    virtual void instance(const PlannedInstance& instance, std::size_t number, const PlannedBytes& bytes) = 0;
    virtual void endTarget(const PlannedTarget& target) = 0;
    virtual void answer(VariantIndex answer) = 0;
    // The whole text of the plan.
    virtual std::string endPlan(const CheckedPlan& plan, const PlanCounts& counts) = 0;
};

// Walks the plan's targets and instances, then its answers, through the
// printer; returns the printer's text.
std::string printPlan(const PlanOutline& outline, PlanPrinter& printer);

}  // namespace vpatcher
