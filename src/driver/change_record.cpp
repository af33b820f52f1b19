/*
 * Writes installed blocks to the change record, one formatted line each. The path of the patch INI
 * file is made absolute once, in open, which must succeed before add or addAll; both build their
 * text completely before a single append.
 */
#include "driver/change_record.h"

#include "patch/change_line.h"
#include "platform/path.h"

#include <chrono>

namespace vpatcher {

bool ChangeRecord::open(const std::string& path, const std::string& patchPath) {
    path_ = path;
    // The path comes first, so when it cannot be formed the record is neither opened nor created.
    return absolutePath(patchPath, patch_) && file_.open(path);
}

namespace {

bool formLine(const PatchSet& set, const std::string& patch, const TargetPath& target, const InstalledBlock& block,
              std::string& text) {
    ChangeLine line;
    // The name the target was opened by, byte for byte: the one that finds
    // it again from any folder.
    if (!absolutePath(target.native, line.target)) return false;
    line.time = utcTime(std::chrono::system_clock::now());
    line.patch = patch;
    line.offset = block.offset;
    line.found = block.found;
    line.foundName = set.designations[static_cast<std::size_t>(block.found)];
    line.installed = block.chosen;
    line.installedName = set.designations[static_cast<std::size_t>(block.chosen)];
    line.before.assign(block.before, block.before + block.length);
    line.after.assign(block.after, block.after + block.length);
    line.modeBefore = block.modeBefore;
    line.modeAfter = block.modeAfter;
    // Adds to the text instead of replacing it, which lets addAll collect many lines in one
    // string.
    text += formatChangeLine(line);
    return true;
}

}  // namespace

bool ChangeRecord::add(const PatchSet& set, const TargetPath& target, const InstalledBlock& block) {
    std::string text;
    return formLine(set, patch_, target, block, text) && file_.appendLine(text);
}

bool ChangeRecord::addAll(const PatchSet& set, const std::vector<RecordedChange>& changes) {
    std::string text;
    for (const RecordedChange& change : changes)
        if (!formLine(set, patch_, *change.target, change.block, text)) return false;
    // An empty list succeeds without touching the file.
    return text.empty() || file_.appendLine(text);
}

}  // namespace vpatcher
