/*
 * Makes a plan from rules by running the patch over its targets and turning each reported instance
 * into an answer, and for a checked plan into a digested block as well. PlanRun works in steps
 * that build on each other: prepare(), then digest() for a checked plan, then run(). Whether
 * digest() has filled digest_ decides if run() compares the patch files again at its end.
 * writeRulePlan() drives these steps, lets planTarget() add one target at a time to a shared
 * RulePlan, and prints the plan before its summary.
 */
#include "check/plan.h"

#include "analysis/shown_text.h"
#include "check/plan_collector.h"
#include "ini/ini_reader.h"
#include "ini/key_table.h"
#include "patch/ordinal.h"
#include "patch/patch_files.h"
#include "patch/run.h"
#include "patch/sha256.h"
#include "patch/target_loop.h"
#include "platform/binary_file.h"
#include "platform/console.h"
#include "platform/path.h"
#include "words/masked_bytes.h"
#include "words/menu_letters.h"
#include "words/shown_text.h"

namespace vpatcher {

namespace {

int usageError(const std::string& text) {
    console::writeError("vpatch-check: " + text + "\n");
    return planUsage;
}

std::string instanceText(const InstanceReport& instance) {
    return "at offset " + std::to_string(instance.offset) + " (" + std::to_string(instance.instance) +
           ordinalSuffix(instance.instance) + " instance)";
}

// Which of the run's targets the TARGET arguments name, by the file they
// open (a link and the file it leads to are one target).
std::optional<std::string> chooseTargets(const std::vector<TargetPath>& runTargets,
                                         const std::vector<std::string>& given, std::vector<bool>& chosen) {
    // Without TARGET arguments every run target is chosen. Otherwise all start as false and the
    // loop below marks those that are named.
    chosen.assign(runTargets.size(), given.empty());
    std::vector<FileIdentity> identities;
    for (const TargetPath& target : runTargets) {
        InputFile file;
        // A target that cannot be opened still gets an entry, so that identities[n] keeps
        // belonging to runTargets[n].
        identities.push_back(file.open(target.native) ? file.identity() : FileIdentity{});
    }
    for (const std::string& path : given) {
        InputFile file;
        if (!file.open(givenTargetPath(path).native))
            return "cannot open TARGET " + shown(path, 200, false) +
                   causeAside({file.openFailure(), file.openFailureText()});
        const FileIdentity identity = file.identity();
        bool named = false;
        for (std::size_t n = 0; n < runTargets.size(); ++n) {
            // Where either identity is unknown, the paths are compared as text, and then the
            // argument must be spelled just as the run spells its target.
            const bool same = identity.known && identities[n].known ? identity.sameFileAs(identities[n])
                                                                    : runTargets[n].path == path;
            // The loop does not stop at the first match: when DEST_MASK matches both a link and
            // the file it leads to, naming one chooses both.
            if (same) chosen[n] = named = true;
        }
        if (!named) return "TARGET " + shown(path, 200, false) + " is not among the files that DEST_MASK matches";
    }
    return std::nullopt;
}

// The block as installing variant over found leaves it.
Bytes installedOver(const PatchSet& set, VariantIndex variant, const Bytes& found) {
    // The variant must be a real index, never noVariant, and the templates and the mask must be
    // loaded, which digest() has done in a checked run.
    const Bytes& pattern = set.templates[static_cast<std::size_t>(variant)];
    Bytes out(found.size());
    // Variable positions keep what the target holds there.
    maskedMerge(set.mask.data(), pattern.data(), found.data(), out.data(), out.size());
    return out;
}

}  // namespace

PlanRun::PlanRun() : store_(patchKeyTable) {}

RunEnd PlanRun::prepare(const std::string& patchPath) {
    IniReader reader;
    if (!reader.load(store_, patchPath)) return patchFileNotFound(patchPath);
    // Kept for digest() and run(), which read the same patch file again for its digest.
    patchPath_ = patchPath;
    return buildPatchSet(store_, set_, selection_);
}

RunEnd PlanRun::digest() {
    if (RunEnd stop = loadPatchFiles(set_); stop.stopped()) return stop;
    // The namespace is spelled out because the member function patchDigest() would otherwise hide
    // the free one. It comes after loadPatchFiles(), so that set_ holds the loaded templates and
    // mask when the digest is taken.
    if (!vpatcher::patchDigest(patchPath_, set_, digest_)) return patchFileNotFound(patchPath_);
    return {};
}

RunEnd PlanRun::run() {
    TargetSearch search = findTargets(selection_.destMask);
    if (search.stop.stopped()) return search.stop;
    paths_ = std::move(search.targets);
    for (const TargetPath& path : paths_) {
        // One report per path, in the same order, before the run starts. planTarget() relies on
        // targets()[n] and paths()[n] being the same file.
        TargetReport target;
        target.path = path.path;
        target.shown = path.shown;
        targets_.push_back(std::move(target));
    }
    // The run takes exactly the files listed here, so that every one of
    // them has its report.
    const bool checked = !digest_.empty();
    PlanCollector collector(targets_, checked ? &set_ : nullptr);
    RunOptions options;
    options.targets = paths_;
    if (RunEnd stop = runPatch(store_, collector, options); stop.stopped()) return stop;
    if (!checked) return {};
    // What the run used must be what the digest is of, from before the
    // first search to after the last.
    PatchSet after = set_;
    std::string digest;
    if (RunEnd stop = loadPatchFiles(after); stop.stopped()) return stop;
    // A patch file that can no longer be read for the digest counts as changed, the same as one
    // whose digest differs.
    filesChanged_ =
        collector.filesChanged() || !vpatcher::patchDigest(patchPath_, after, digest) || digest != digest_;
    return {};
}

std::string answerLetter(VariantIndex variant) {
    return variant == noVariant ? std::string(1, leaveLetter) : variantLetter(variant);
}

std::string variantNamed(const PatchSet& set, VariantIndex variant) {
    // Looks up the designation by index, so noVariant must not be passed here, although
    // answerLetter() takes it.
    return answerLetter(variant) + " (" + shownName(set.designations[static_cast<std::size_t>(variant)]) + ")";
}

int noPlanFilesChanged() {
    console::writeError("vpatch-check: no plan: the patch INI file, a template or the mask changed while the "
                        "plan was made\n");
    return planRunStops;
}

int noPlan(const RunEnd& stop) {
    // The run's own exit code appears only in the message. The tool returns planRunStops whatever
    // that code is.
    console::writeError("vpatch-check: no plan: the run would stop with exit code " +
                        std::to_string(exitStatus(stop.code)) + ":\n" + withoutLineBreaks(stop.message) + "\n");
    return planRunStops;
}

int writePlan(const std::string& plan, const std::string& summary) {
    console::write(plan);
    // Written text may still be buffered, and a failure such as a full disk may show only at the
    // flush, so the test below has to follow it.
    console::flush();
    // A plan that did not reach standard output is no plan: its summary
    // would tell of answers nobody has.
    if (console::outputFailed()) return planUsage;
    console::writeError(summary);
    return planMade;
}

std::string planSummary(std::size_t menus, std::size_t installs, std::size_t targetsChanged, std::size_t targets) {
    return "Plan: " + std::to_string(menus) + (menus == 1 ? " menu, " : " menus, ") + std::to_string(installs) +
           (installs == 1 ? " install" : " installs") + " in " + std::to_string(targetsChanged) + " of " +
           std::to_string(targets) + (targets == 1 ? " target\n" : " targets\n");
}

bool noAbsolutePath(const std::string& path) {
    console::writeError("vpatch-check: no plan: " + shown(path, 200, false) + " has no absolute path\n");
    return false;
}

bool planPaths(CheckedPlan& plan, const std::string& patchPath) {
    if (!absolutePath(patchPath, plan.patch)) return noAbsolutePath(patchPath);
    // The current directory is the one that the -C options led to, so the plan's folder is where
    // the run is to be started.
    if (!absolutePath(".", plan.folder)) return noAbsolutePath(".");
    return true;
}

std::string formPlan(const OutputForm& form, const PlanOutline& outline) {
    const std::unique_ptr<PlanPrinter> printer = form.planPrinter();
    return printPlan(outline, *printer);
}

namespace {

// A rule plan in the making: the plan, the answers and the summary of what
// it does, target by target in run order.
struct RulePlan {
    // These three refer to locals of writeRulePlan(), so a RulePlan must not outlive that call.
    const PlanRun& run;
    const PlanRules& rules;
    const std::vector<bool>& chosen;  // the targets the rules hold in
    bool checked;
    PlanOutline outline;
    std::string summary;
    std::size_t installs = 0, targetsChanged = 0;
};

// What each instance of run target n comes to; false when there is no plan.
bool planTarget(RulePlan& work, std::size_t n) {
    const PatchSet& set = work.run.set();
    const TargetReport& target = work.run.targets()[n];
    // Each call adds one entry to plan.targets and one to outline.bytes, also for a target without
    // instances, so both lists keep the index of the run's targets.
    PlannedTarget& planned = work.outline.plan.targets.emplace_back();
    std::vector<PlannedBytes>& blocks = work.outline.bytes.emplace_back();
    if (work.checked && !absolutePath(work.run.paths()[n].native, planned.path))
        return noAbsolutePath(work.run.paths()[n].native);
    work.summary += target.shown + "\n";
    if (target.instances.empty()) work.summary += "  no instance\n";
    bool changed = false;
    for (const InstanceReport& instance : target.instances) {
        const VariantIndex install = work.chosen[n] ? work.rules.planned(instance.variant) : noVariant;
        // An answer is recorded for every instance, left ones and those outside the chosen targets
        // included. The dialogue asks once per instance, so one missing answer would shift all
        // that follow.
        work.outline.answers.push_back(install);
        work.summary += "  " + instanceText(instance) + ": found " + variantNamed(set, instance.variant) + ", ";
        if (install == noVariant) {
            work.summary += work.chosen[n] ? "leave it (x)\n" : "leave it (x): not a TARGET\n";
        } else {
            work.summary += "install " + variantNamed(set, install) +
                            (install == instance.variant ? ", as found: the same bytes\n" : "\n");
            // Installing the variant that was found, as the rule a=a does, counts as an install
            // and marks the target as changed, though the bytes stay the same.
            ++work.installs;
            changed = true;
        }
        // A plan of answers needs nothing beyond this point. Its target entries stay without
        // instances, and no digest is computed.
        if (!work.checked) continue;
        PlannedInstance& item = planned.instances.emplace_back();
        PlannedBytes& block = blocks.emplace_back();
        block.now = instance.block.value_or(Bytes{});
        item.offset = instance.offset;
        item.found = instance.variant;
        item.foundName = set.designations[static_cast<std::size_t>(instance.variant)];
        // The digest is of the block as found, not of what is to be written, so it tells whether
        // the target still holds what the plan was made for.
        item.block = sha256Text(block.now.data(), block.now.size());
        item.install = install;
        if (install != noVariant) block.writes = installedOver(set, install, block.now);
    }
    // The flag adds 0 or 1, so a target with three installs still counts once.
    work.targetsChanged += changed;
    return true;
}

// "variant c is beyond NR_FILES 2 of PATCH.INI (variants a to b)"
std::string beyondVariants(const PatchSet& set, VariantIndex variant, const std::string& patchPath) {
    return "variant " + answerLetter(variant) + " is beyond NR_FILES " + std::to_string(set.variantCount) + " of " +
           shown(patchPath, 200, false) +
           (set.variantCount > 0 ? " (variants a to " + answerLetter(set.variantCount - 1) + ")"
                                 : std::string(" (no variant)"));
}

}  // namespace

int writeRulePlan(const std::string& text, const std::string& patchPath, const std::vector<std::string>& targets,
                  const OutputForm& form) {
    PlanRules rules;
    // The rules are parsed before any file is read, so a mistake in them is told as a usage error
    // even when the patch file is missing.
    if (std::string fault = parsePlanRules(text, rules); !fault.empty()) return usageError("--plan: " + fault);

    PlanRun run;
    if (RunEnd stop = run.prepare(patchPath); stop.stopped()) return noPlan(stop);
    // Variants count from 0: with NR_FILES 2 the valid ones are 0 and 1, and a rule naming c,
    // which is 2, is refused here. This keeps later lookups in designations and templates within
    // range.
    if (rules.highestVariant() >= run.set().variantCount)
        return usageError("--plan: " + beyondVariants(run.set(), rules.highestVariant(), patchPath));
    const bool checked = form.checkedPlan;
    // Must come before run.run(), which takes the digest's presence as the sign to keep the blocks
    // and compare the patch files.
    if (checked)
        if (RunEnd stop = run.digest(); stop.stopped()) return noPlan(stop);
    if (RunEnd stop = run.run(); stop.stopped()) return noPlan(stop);
    if (run.patchFilesChanged()) return noPlanFilesChanged();

    std::vector<bool> chosen;
    // Can be decided only after the run, because the TARGET arguments are matched with the paths
    // it found.
    if (std::optional<std::string> fault = chooseTargets(run.paths(), targets, chosen)) return usageError(*fault);

    RulePlan work{run, rules, chosen, checked, {}, {}};
    CheckedPlan& plan = work.outline.plan;
    plan.kind = PlanKind::Apply;
    plan.digest = run.patchDigest();
    plan.rules = text;
    if (checked && !planPaths(plan, patchPath)) return planRunStops;
    for (std::size_t n = 0; n < run.targets().size(); ++n)
        if (!planTarget(work, n)) return planRunStops;
    if (run.targets().empty())
        work.summary +=
            "DEST_MASK " + shownName(run.selection().destMask) + " matches no file: the plan only confirms\n";
    // The number of answers is the number of menus, since planTarget() records one per instance.
    work.summary += planSummary(work.outline.answers.size(), work.installs, work.targetsChanged, run.targets().size());
    // Counted from the finished plan, so it has to follow the loop that fills in the targets.
    work.outline.counts = applyCounts(plan);
    return writePlan(formPlan(form, work.outline), work.summary);
}

}  // namespace vpatcher
