/*
 * Forwards the run's events to an inner collector and notes, for good, whether any search that
 * found an instance differed from the digested set.
 */
#include "check/plan_collector.h"

#include <limits>

namespace vpatcher {

// The inner collector's limit is the largest size_t with a digested set, 0 without.
PlanCollector::PlanCollector(std::vector<TargetReport>& targets, const PatchSet* digested)
    : collector_(targets, digested ? std::numeric_limits<std::size_t>::max() : 0, RunCollector::everyInstance),
      digested_(digested) {}

Choice PlanCollector::found(const PatchSet& set, const TargetPath& target, const FoundInstance& instance) {
    if (digested_ && (set.templates != digested_->templates || set.mask != digested_->mask)) filesChanged_ = true;
    return collector_.found(set, target, instance);
}

}  // namespace vpatcher
