// The whole check of one patch file: how the reader understood it, the patch
// set the run would build, its files, and what the run would find in the
// targets. Reads files only; never writes one.
#pragma once

#include "analysis/report.h"

#include <string>
#include <vector>

namespace vpatcher {

// targets: the files to search, as given; none means the files that
// DEST_MASK matches now, as the run would take them.
Report checkPatch(const std::string& patchPath, const std::vector<std::string>& targets,
                  const CheckOptions& options = {});

}  // namespace vpatcher
