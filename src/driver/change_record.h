// The record of every change, kept when VPATCHER_LOG names a file: one line
// per installed block, in the form patch/change_line.h describes.
#pragma once

#include "patch/patch_set.h"
#include "patch/run_sink.h"
#include "patch/target_path.h"
#include "platform/append_file.h"

#include <string>
#include <vector>

namespace vpatcher {

class ChangeRecord {
public:
    // Opens the record, creating it when missing; false when it cannot be,
    // or when the patch INI file's absolute path cannot be formed.
    bool open(const std::string& path, const std::string& patchPath);
    const std::string& path() const { return path_; }
    // Appends the block's line and forces it to stable storage; false, with
    // the record as it was, when it cannot.
    bool add(const PatchSet& set, const TargetPath& target, const InstalledBlock& block);
    // The lines of several blocks in one append: all of them, or none.
    bool addAll(const PatchSet& set, const std::vector<RecordedChange>& changes);

private:
    std::string path_;
    std::string patch_;  // absolute
    AppendFile file_;
};

}  // namespace vpatcher
