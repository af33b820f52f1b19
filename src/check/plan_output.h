// A checked plan on standard output: its text (checked_plan.h), or the same
// plan as one JSON document, which also holds each block's bytes and what
// its action writes there.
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
    // Apply: instances left ("x"). Revert: record lines it cannot revert.
    std::size_t left = 0;
    // Apply: installs of the variant the block holds already, which write
    // nothing. Revert: blocks that hold what they held before already.
    std::size_t already = 0;
};


// What an apply plan's actions come to.
PlanCounts applyCounts(const CheckedPlan& plan);

// The text, behind comment lines saying what made it and what carries it out.
std::string planText(const CheckedPlan& plan);

// The JSON document of the plan.
std::string planJson(const CheckedPlan& plan, const PlanBytes& bytes, const PlanCounts& counts);

}  // namespace vpatcher
