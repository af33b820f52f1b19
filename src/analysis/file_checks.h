// The patch's files, checked as the run loads them, and the targets
// searched with the run's own scanner.
#pragma once

#include "analysis/report.h"
#include "patch/patch_set.h"
#include "patch/run_end.h"
#include "patch/target_path.h"

#include <string>
#include <vector>

namespace vpatcher {

// Why the file at path does not open now, as the system tells; Other
// without a text when it opens after all.
OpenCause openCause(const std::string& path);

// Whether the patch file is written in UTF-16, as some Windows editors save
// text: it begins with a byte order mark, or with an ASCII character and a
// zero byte in either order. The run reads no key of such a file.
bool savedAsUtf16(const std::string& path);

// Loads every template and the mask into the set as the run does, notes
// their sizes, the mask's variable positions and variants that could never
// be reported, and lists what DEST_MASK matches now.
FilesReport checkPatchFiles(PatchSet& set, const TargetSelection& selection);

// Every instance search the run would make in each target, answering "x" to
// every menu: from offset 0, then behind each block found, through the run
// itself. Instances beyond the first are listed as not reported when
// multiple instances are off. Returns how the run ends. With a byte budget,
// the blocks of reported instances are kept as long as it lasts; bytesCut
// tells whether it ran out.
RunEnd scanTargets(const KeyStore& store, const std::vector<TargetPath>& paths, bool pathsGiven,
                 std::vector<TargetReport>& targets, std::size_t blockBytes = 0, bool* bytesCut = nullptr);

}  // namespace vpatcher
