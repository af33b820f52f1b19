// Reading back vpatcher's change record (VPATCHER_LOG): whether each block
// it records still holds what was installed, and the plan that puts back
// the bytes and permission bits it held before where it does.
#pragma once

#include "check/plan.h"

#include <string>

namespace vpatcher {

// vpatch-check --log FILE PATCH.INI: the checked revert plan on standard
// output, the targets in the order of their paths and the blocks of each in
// the order of their offsets; or the answers, in the run order of PATCH.INI
// over the files as they are now. A status for every line of the record on
// standard error. planRunStops when a line cannot be reverted, the plan
// printed all the same.
int writeRevertPlan(const std::string& logPath, const std::string& patchPath, const OutputForm& form);

}  // namespace vpatcher
