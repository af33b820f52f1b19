// Reading back vpatcher's change record (VPATCHER_LOG): whether each block
// it records still holds what was installed, and the plan that puts the
// variants found before back where it does.
#pragma once

#include <string>

namespace vpatcher {

// vpatch-check --log FILE PATCH.INI: the revert plan on standard output, in
// the run order of PATCH.INI over the files as they are now; a status for
// every line of the record on standard error.
int writeRevertPlan(const std::string& logPath, const std::string& patchPath);

}  // namespace vpatcher
