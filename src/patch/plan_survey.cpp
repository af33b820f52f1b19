/*
 * Notes what a run finds without installing anything, then compares it with a checked plan.
 * SurveySink opens an entry when the search of a target begins and adds each reported instance to
 * the latest entry, while the outer sink is told as well. firstDifference pairs these entries with
 * the plan's targets by absolute path, and the instances within a target by their position in the
 * list. Both sides must therefore list instances in the same order.
 */
#include "patch/plan_survey.h"

#include "patch/recovery.h"
#include "patch/sha256.h"
#include "platform/path.h"

#include <algorithm>
#include <map>
#include <utility>

namespace vpatcher {

RunEnd refused(const std::string& line) {
    return RunEnd{ExitCode::FileError, StopReason::PlanRefused, line + "\nPlan refused; nothing written\n", -1, ""};
}

std::string shownInFolder(const std::string& path, const std::string& folder) {
    // The character after the folder must be a separator: in folder "/work", "/work/a.bin" is
    // shown as "a.bin", but "/workshop/a.bin" stays whole. The length test makes sure that a name
    // is left after the cut.
    const bool inside = path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
                        (path[folder.size()] == '/' || path[folder.size()] == '\\');
    return shownName(inside ? path.substr(folder.size() + 1) : path);
}

std::string expected(const PlannedInstance& instance) {
    // A file from outside: its control bytes shown as "?".
    return "plan expects " + shownName(instance.foundName) + " at " + std::to_string(instance.offset);
}

void SurveySink::analysing(const TargetPath& target, std::int64_t startOffset) {
    // This callback returns nothing, so the refusal is kept until the run asks interruption() for
    // it.
    if (startOffset == 0 && dryRun_ && pendingRollback(target))
        refusal_ = refused(target.shown +
                           ": an interrupted installation waits to be put back, which a dry run does not do");
    // Offset 0 marks the start of a target. Later calls continue the same one, and a second entry
    // would split its instances.
    if (startOffset == 0) {
        SurveyedTarget surveyed;
        surveyed.path = target;
        // Without an absolute path the native one serves as the key, which matches only if the
        // plan holds the same string.
        if (!absolutePath(target.native, surveyed.absolute)) surveyed.absolute = target.native;
        targets.push_back(std::move(surveyed));
    }
    outer_.analysing(target, startOffset);
}

Choice SurveySink::found(const PatchSet& set, const TargetPath& target, const FoundInstance& instance) {
    if (!instance.reported) return {};
    // Needs an earlier analysing() call at offset 0, or there is no entry to add to. The digest is
    // taken now, so the block itself need not be kept.
    targets.back().instances.push_back(
        {instance.offset, instance.variant, sha256Text(instance.block->data(), instance.block->size()),
         instance.analysed});
    outer_.reported(set, target, instance);
    return {};
}

std::optional<RunEnd> SurveySink::interruption() {
    // The sink's own refusal comes before anything the outer sink would stop for.
    if (refusal_) return refusal_;
    return outer_.interruption();
}

namespace {

std::string designation(const PatchSet& set, VariantIndex variant) {
    return set.designations[static_cast<std::size_t>(variant)];
}

// The first difference between one target's planned instances and those found.
std::optional<std::string> instanceDifference(const PatchSet& set, const SurveyedTarget& target,
                                              const std::vector<PlannedInstance>& wanted) {
    const std::string& shown = target.path.shown;
    const std::size_t common = std::min(wanted.size(), target.instances.size());
    // An instance missing in the middle shows up as a wrong offset: with 100, 200, 300 planned and
    // 100, 300 found, the second pair reports 200 expected and 300 found.
    for (std::size_t k = 0; k < common; ++k) {
        const PlannedInstance& p = wanted[k];
        const SurveyedInstance& s = target.instances[k];
        if (p.found != s.variant || p.offset != s.offset)
            return shown + ": " + expected(p) + ", found " + designation(set, s.variant) +
                   (p.offset != s.offset ? " at " + std::to_string(s.offset) : std::string());
        if (p.foundName != designation(set, s.variant))
            return shown + ": " + expected(p) + ", found " + designation(set, s.variant) +
                   " (the designations differ)";
        // Variant and offset can agree while bytes at the mask's variable positions differ; only
        // the digest shows that.
        if (p.block != s.digest)
            return shown + ": the block at " + std::to_string(s.offset) + " is not the one the plan was made over";
    }
    // All common pairs agree by now, so at most one of the two lists has an instance left over.
    if (wanted.size() > common) return shown + ": " + expected(wanted[common]) + ", found none";
    if (target.instances.size() > common) {
        const SurveyedInstance& s = target.instances[common];
        return shown + ": plan expects no more instances, found " + designation(set, s.variant) + " at " +
               std::to_string(s.offset);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> firstDifference(const CheckedPlan& plan, const PatchSet& set,
                                           const std::vector<SurveyedTarget>& targets) {
    std::map<std::string, const PlannedTarget*> planned;
    // The map points into plan.targets, which must stay in place while it is used. Paths are
    // compared as exact strings.
    for (const PlannedTarget& target : plan.targets) planned.emplace(target.path, &target);
    std::map<std::string, bool> reached;
    for (const SurveyedTarget& target : targets) {
        const auto entry = planned.find(target.absolute);
        if (entry == planned.end()) return target.path.shown + ": not in the plan";
        reached[target.absolute] = true;
        if (std::optional<std::string> difference = instanceDifference(set, target, entry->second->instances))
            return difference;
    }
    // Runs last, so a difference within a searched target is reported before a planned target that
    // was never reached.
    for (const PlannedTarget& target : plan.targets)
        if (!reached.count(target.path))
            return shownInFolder(target.path, plan.folder) +
                   ": in the plan, but not among the files that DEST_MASK matches";
    return std::nullopt;
}

}  // namespace vpatcher
