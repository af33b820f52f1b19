// A run without the dialogue that carries out a checked plan (checked_plan.h)
// or rules: every target is searched and compared with what is to be done
// before anything is written (the preflight), then the blocks are installed
// as one group, all of them or none (InstallationGroup).
#pragma once

#include "patch/checked_plan.h"
#include "patch/patch_set.h"
#include "patch/plan_rules.h"
#include "patch/run_sink.h"
#include "patch/run_end.h"

#include <cstddef>
#include <string>

namespace vpatcher {

struct CheckedRunOptions {
    bool dryRun = false;  // the preflight only
};

struct CheckedOutcome {
    RunEnd stop;  // stopped: refused (nothing written) or failed (every block put back)
    std::size_t installed = 0;  // blocks written (with a dry run: to be written)
    std::size_t left = 0;       // instances left ("x")
    std::size_t already = 0;    // instances that hold what the action installs already
};

// An apply plan over the patch set read from its INI file (iniPath, the
// plan's own), in the folder the plan names, which is the working folder.
CheckedOutcome carryOutPlan(const CheckedPlan& plan, const std::string& iniPath, PatchSet& set,
                            const TargetSelection& selection, RunSink& sink, const CheckedRunOptions& options);

// A revert plan: its targets by their absolute paths.
CheckedOutcome carryOutRevert(const CheckedPlan& plan, const std::string& iniPath, PatchSet& set, RunSink& sink,
                              const CheckedRunOptions& options);

// Rules over the targets as they are now: a plan made and carried out at once.
CheckedOutcome carryOutRules(const PlanRules& rules, PatchSet& set, const TargetSelection& selection,
                             RunSink& sink, const CheckedRunOptions& options);

// "Done: 2 installed, 1 left, 0 already as planned", "Nothing to do: ...",
// or for a dry run "Preflight passed: ...; nothing written".
std::string outcomeSummary(const CheckedOutcome& outcome, bool dryRun);

}  // namespace vpatcher
