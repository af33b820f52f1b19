// Plans made from the run itself answering "x" to every menu: the checked
// plan (checked_plan.h) that vpatcher --plan carries out, or the exact
// answers on standard input that make a dialogue run do what rules say.
// Installing a block never changes what later searches of the same target
// find, as they start behind it, so that run reports the same instances, in
// the same order, as the one the plan is for.
#pragma once

#include "check/output_forms.h"
#include "check/plan_printer.h"
#include "patch/checked_plan.h"
#include "patch/plan_rules.h"
#include "analysis/report.h"
#include "ini/key_store.h"
#include "patch/patch_set.h"
#include "patch/run_end.h"
#include "patch/target_path.h"

#include <optional>
#include <string>
#include <vector>

namespace vpatcher {

// vpatch-check's exit status for plans.
inline constexpr int planMade = 0;
inline constexpr int planRunStops = 1;  // the run would stop: no plan
inline constexpr int planUsage = 2;     // wrong rules or arguments, or a file of the tool's own unusable

// The run a plan is for, as vpatcher makes it over the files as they are now.
class PlanRun {
public:
    PlanRun();
    // Reads the patch file and builds the patch set as the run does after
    // the confirmation; the run's stop when it would stop there.
    RunEnd prepare(const std::string& patchPath);
    // Then loads the templates and the mask as a search does, and takes the
    // digest of the patch files (patchDigest): for a checked plan.
    RunEnd digest();
    // Then the run itself over what DEST_MASK names now, "x" to every menu,
    // with only what it reports: MULTI_INST off, one instance per target.
    // After digest(), every reported block is kept, and the patch files of
    // every search that finds one, and those at the end, are compared with
    // those digested (patchFilesChanged).
    RunEnd run();

    const PatchSet& set() const { return set_; }
    // "sha256:...", once digest() has taken it.
    const std::string& patchDigest() const { return digest_; }
    // After digest(), the run's patch files were not all those digested.
    bool patchFilesChanged() const { return filesChanged_; }
    const TargetSelection& selection() const { return selection_; }
    // The targets in run order, each with its reported instances in order.
    const std::vector<TargetReport>& targets() const { return targets_; }
    // The same targets as the run opens them.
    const std::vector<TargetPath>& paths() const { return paths_; }

private:
    KeyStore store_;
    PatchSet set_;
    TargetSelection selection_;
    std::vector<TargetPath> paths_;
    std::vector<TargetReport> targets_;
    std::string patchPath_;
    std::string digest_;
    bool filesChanged_ = false;
};

// The answer for a variant: its letter, or "x" for none.
std::string answerLetter(VariantIndex variant);
// "b (Professional edition)", the designation as messages show it.
std::string variantNamed(const PatchSet& set, VariantIndex variant);
// The stop's message on standard error, behind a line that tells why there
// is no plan; returns planRunStops.
int noPlan(const RunEnd& stop);
// The patch files changed under a checked plan's run; returns planRunStops.
int noPlanFilesChanged();

// "Plan: 5 menus, 2 installs in 2 of 4 targets", with its line break.
std::string planSummary(std::size_t menus, std::size_t installs, std::size_t targetsChanged, std::size_t targets);

// The plan on standard output, then, only when it got there, the summary on
// standard error: planMade, or planUsage when standard output failed.
int writePlan(const std::string& plan, const std::string& summary);

// A checked plan's patch INI file and folder as absolute paths; false, with
// why on standard error, when one has none.
bool planPaths(CheckedPlan& plan, const std::string& patchPath);
// "no plan: PATH has no absolute path" on standard error; false.
bool noAbsolutePath(const std::string& path);
// The plan as the form prints it.
std::string formPlan(const OutputForm& form, const PlanOutline& outline);

// vpatch-check --plan RULES PATCH.INI [TARGET...]: the plan on standard
// output, what it does on standard error. With TARGETs, the rules hold only
// in those of the run's targets; the others' instances are left.
int writeRulePlan(const std::string& rules, const std::string& patchPath, const std::vector<std::string>& targets,
                  const OutputForm& form);

}  // namespace vpatcher
