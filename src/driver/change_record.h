// The record of every change, kept when VPATCHER_LOG names a file: one line
// per installed block, tab-separated:
//
//   time (UTC, 2026-12-24T08:40:00Z), target path as printed, offset,
//   letter and designation of the variant found, letter and designation of
//   the variant installed, the block's bytes before and after in hexadecimal
//
// Control bytes in the path and the designations are shown as "?", so that
// a line is always one record of nine fields.
#pragma once

#include "patch/patch_set.h"
#include "patch/run_sink.h"
#include "patch/target_path.h"
#include "platform/append_file.h"

#include <chrono>
#include <string>

namespace vpatcher {

class ChangeRecord {
public:
    // Opens the record, creating it when missing; false when it cannot be.
    bool open(const std::string& path);
    const std::string& path() const { return path_; }
    // Appends the block's line and forces it to stable storage.
    bool add(const PatchSet& set, const TargetPath& target, const InstalledBlock& block);

private:
    std::string path_;
    AppendFile file_;
};

// The line for one installed block at the given time, line break included.
std::string changeLine(std::chrono::system_clock::time_point when, const PatchSet& set, const TargetPath& target,
                       const InstalledBlock& block);

}  // namespace vpatcher
