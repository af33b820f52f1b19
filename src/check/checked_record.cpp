/*
 * Passes each found instance on to the wrapped run record and returns its choice, first noting
 * whether the search used templates or a mask unlike the digested set's.
 */
#include "check/checked_record.h"

#include <limits>

namespace vpatcher {

// With a digested set the record's block limit is the largest size_t, so no block is dropped for
// count; without one it is 0 and none is kept.
CheckedRecord::CheckedRecord(std::vector<TargetReport>& targets, const PatchSet* digested)
    : record_(targets, digested ? std::numeric_limits<std::size_t>::max() : 0, RunRecord::everyInstance),
      digested_(digested) {}

Choice CheckedRecord::found(const PatchSet& set, const TargetPath& target, const FoundInstance& instance) {
    // Once set the flag stays set, so one differing search marks the whole run.
    if (digested_ && (set.templates != digested_->templates || set.mask != digested_->mask)) filesChanged_ = true;
    return record_.found(set, target, instance);
}

}  // namespace vpatcher
