// The patch's files, checked as the run loads them, and the targets
// searched with the run's own scanner.
#pragma once

#include "check/report.h"
#include "patch/patch_set.h"

#include <string>
#include <vector>

// Why the file at path does not open now, as the system tells; Other
// without a text when it opens after all.
OpenCause openCause(const std::string& path);

// Loads every template and the mask into the set as the run does, notes
// their sizes, the mask's variable positions and variants that could never
// be reported, and lists what DEST_MASK matches now.
FilesReport checkPatchFiles(PatchSet& set, const TargetSelection& selection);

// Every instance search the run would make in each target, answering "x" to
// every menu: from offset 0, then behind each block found. Instances beyond
// the first are listed as not reported when multiple instances are off.
// Nothing is searched when the patch files cannot be loaded.
std::vector<TargetReport> scanTargets(PatchSet& set, const TargetSelection& selection,
                                      const std::vector<TargetPath>& paths, bool patchFilesUsable);
