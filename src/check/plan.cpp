#include "check/plan.h"

#include "check/findings.h"
#include "check/run_record.h"
#include "ini/ini_reader.h"
#include "ini/key_table.h"
#include "patch/ordinal.h"
#include "patch/run.h"
#include "patch/target_loop.h"
#include "platform/binary_file.h"
#include "platform/console.h"

namespace vpatcher {

namespace {

std::string withoutLineBreaks(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    std::size_t first = 0;
    while (first < text.size() && text[first] == '\n') ++first;
    return text.substr(first);
}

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
    chosen.assign(runTargets.size(), given.empty());
    std::vector<FileIdentity> identities;
    for (const TargetPath& target : runTargets) {
        InputFile file;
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
            const bool same = identity.known && identities[n].known ? identity.sameFileAs(identities[n])
                                                                    : runTargets[n].path == path;
            if (same) chosen[n] = named = true;
        }
        if (!named) return "TARGET " + shown(path, 200, false) + " is not among the files that DEST_MASK matches";
    }
    return std::nullopt;
}

}  // namespace

PlanRun::PlanRun() : store_(patchKeyTable) {}

Stop PlanRun::prepare(const std::string& patchPath) {
    IniReader reader;
    if (!reader.load(store_, patchPath)) return patchFileNotFound(patchPath);
    return buildPatchSet(store_, set_, selection_);
}

Stop PlanRun::run() {
    TargetSearch search = findTargets(selection_.destMask);
    if (search.stop.stopped()) return search.stop;
    paths_ = std::move(search.targets);
    for (const TargetPath& path : paths_) {
        TargetReport target;
        target.path = path.path;
        target.shown = path.shown;
        targets_.push_back(std::move(target));
    }
    // The run takes exactly the files listed here, so that every one of
    // them has its record.
    RunRecord record(targets_, 0, RunRecord::everyInstance);
    RunOptions options;
    options.targets = paths_;
    const Stop stop = runPatch(store_, record, options);
    return stop;
}

std::string answerLetter(VariantIndex variant) {
    return variant == noVariant ? "x" : std::string(1, static_cast<char>('a' + variant));
}

std::string variantNamed(const PatchSet& set, VariantIndex variant) {
    return answerLetter(variant) + " (" + shownName(set.designations[static_cast<std::size_t>(variant)]) + ")";
}

int noPlan(const Stop& stop) {
    console::writeError("vpatch-check: no plan: the run would stop with exit code " +
                        std::to_string(exitStatus(stop.code)) + ":\n" + withoutLineBreaks(stop.message) + "\n");
    return planRunStops;
}

int writePlan(const std::string& plan, const std::string& summary) {
    console::write(plan);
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

int writeRulePlan(const std::string& text, const std::string& patchPath, const std::vector<std::string>& targets) {
    PlanRules rules;
    if (std::string fault = parsePlanRules(text, rules); !fault.empty()) return usageError("--plan: " + fault);

    PlanRun run;
    if (Stop stop = run.prepare(patchPath); stop.stopped()) return noPlan(stop);
    const PatchSet& set = run.set();
    if (rules.highestVariant() >= set.variantCount)
        return usageError("--plan: variant " + answerLetter(rules.highestVariant()) + " is beyond NR_FILES " +
                          std::to_string(set.variantCount) + " of " + shown(patchPath, 200, false) +
                          (set.variantCount > 0 ? " (variants a to " + answerLetter(set.variantCount - 1) + ")"
                                                : std::string(" (no variant)")));
    if (Stop stop = run.run(); stop.stopped()) return noPlan(stop);

    std::vector<bool> chosen;
    if (std::optional<std::string> fault = chooseTargets(run.paths(), targets, chosen)) return usageError(*fault);

    std::string plan = "y\n";
    std::string summary;
    std::size_t menus = 0, installs = 0, targetsChanged = 0;
    for (std::size_t n = 0; n < run.targets().size(); ++n) {
        const TargetReport& target = run.targets()[n];
        summary += target.shown + "\n";
        if (target.instances.empty()) summary += "  no instance\n";
        bool changed = false;
        for (const InstanceReport& instance : target.instances) {
            const VariantIndex install = chosen[n] ? rules.planned(instance.variant) : noVariant;
            plan += answerLetter(install) + "\n";
            ++menus;
            summary += "  " + instanceText(instance) + ": found " + variantNamed(set, instance.variant) + ", ";
            if (install == noVariant) {
                summary += chosen[n] ? "leave it (x)\n" : "leave it (x): not a TARGET\n";
            } else {
                summary += "install " + variantNamed(set, install) +
                           (install == instance.variant ? ", as found: the same bytes\n" : "\n");
                ++installs;
                changed = true;
            }
        }
        targetsChanged += changed;
    }
    if (run.targets().empty())
        summary += "DEST_MASK " + shownName(run.selection().destMask) + " matches no file: the plan only confirms\n";
    summary += planSummary(menus, installs, targetsChanged, run.targets().size());
    return writePlan(plan, summary);
}

}  // namespace vpatcher
