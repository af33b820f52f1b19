#include "check/revert_plan.h"

#include "analysis/shown_text.h"
#include "check/plan.h"
#include "check/revert_reads.h"
#include "check/revert_status.h"
#include "patch/change_line.h"
#include "patch/sha256.h"
#include "platform/path.h"
#include "platform/console.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vpatcher {

namespace {

// "Plan: 3 blocks put back in 2 targets; 1 line cannot be reverted", with
// its line break.
std::string revertSummary(const PlanCounts& counts, std::size_t targets) {
    std::string text = "Plan: " + std::to_string(counts.install) + (counts.install == 1 ? " block" : " blocks") +
                       " put back in " + std::to_string(targets) + (targets == 1 ? " target" : " targets");
    if (counts.left > 0)
        text += "; " + std::to_string(counts.left) + (counts.left == 1 ? " line cannot" : " lines cannot") +
                " be reverted";
    return text + "\n";
}

struct LineStatus {
    RevertStatus status = RevertStatus::Malformed;
    std::string detail;
};

// Version 1 lines show designations as the console does; version 2 lines
// hold them exactly.
std::string designationOf(const PatchSet& set, VariantIndex variant, int version) {
    const std::string& designation = set.designations[static_cast<std::size_t>(variant)];
    return version == 1 ? shownName(designation) : designation;
}

// Why a well-formed line cannot be of this patch; empty when it can.
std::string otherPatch(const PatchSet& set, const ChangeLine& change) {
    for (VariantIndex variant : {change.found, change.installed})
        if (variant >= set.variantCount)
            return "variant " + answerLetter(variant) + " is beyond NR_FILES " + std::to_string(set.variantCount);
    for (const auto& [variant, name] : {std::pair{change.found, &change.foundName},
                                        std::pair{change.installed, &change.installedName}})
        if (designationOf(set, variant, change.version) != *name)
            return "variant " + answerLetter(variant) + " is " + quoted(designationOf(set, variant, change.version)) +
                   " here, not " + quoted(*name);
    if (change.after.size() != static_cast<std::size_t>(set.blockLength))
        return "its blocks hold " + std::to_string(change.after.size()) + " bytes, not LENGTH " +
               std::to_string(set.blockLength);
    return {};
}

// A block as the statuses name it: by the target's name as the run shows
// it, or, for a target the run does not have, as the record names it.
std::string blockAt(const std::string& name, const ChangeLine& change) {
    return name + " at offset " + std::to_string(change.offset);
}

// A target the lines name, by the path that opens it.
struct Place {
    std::string planned;  // absolute, as the checked plan names it
    std::optional<std::size_t> runTarget;
};

// Of each planned target: its line that the earliest of the changes the
// plan puts back began with, and its permission bits now.
struct Start {
    std::size_t line;
    std::uint32_t bits;
};

// One revert plan in the making: the record's lines, where each one stands
// and what became of it, and the plan or the answers that follow.
struct Revert {
    Revert(const std::vector<ReadChangeLine>& record, const std::string& patch, PlanRun& planRun, bool checkedPlan)
        : lines(record), patchPath(patch), run(planRun), checked(checkedPlan) {}

    const std::vector<ReadChangeLine>& lines;
    const std::string& patchPath;
    PlanRun& run;
    bool checked = true;  // a checked plan, not the answers
    std::vector<std::string> absoluteTargets;  // of each run target; empty when it has none
    std::string givenPatch;                    // PATCH.INI's absolute path
    // The answers in run order, and where each reported instance stands.
    std::vector<VariantIndex> answers;
    std::map<std::pair<std::size_t, std::int64_t>, std::size_t> menuAt;
    std::map<std::string, Place> places;
    std::vector<LineStatus> statuses;
    std::vector<std::string> warnings;
    std::vector<std::string> names;  // of each line's target, as the statuses show it
    std::set<std::string> otherPatchFiles;
    // The lines of each block of a target, in record order.
    std::map<std::pair<std::string, std::int64_t>, std::vector<std::size_t>> blocks;
    CheckedPlan plan;
    PlanBytes bytes;
    std::vector<Start> starts;

    std::string blockOf(std::size_t i) const { return blockAt(names[i], lines[i].change); }
};

// Finds the run target that line i names, or says why it has none. False
// when there is no plan (a target without an absolute path).
bool placeLine(Revert& work, std::size_t i) {
    const ChangeLine& change = work.lines[i].change;
    const std::vector<TargetReport>& targets = work.run.targets();
    const bool absolute = change.version >= 2;
    const std::string block = work.blockOf(i);
    std::vector<std::size_t> named;
    for (std::size_t n = 0; n < targets.size(); ++n)
        if (absolute ? !work.absoluteTargets[n].empty() && work.absoluteTargets[n] == change.target
                     : targets[n].shown == change.target)
            named.push_back(n);
    if (named.size() > 1) {
        work.statuses[i] = {RevertStatus::Ambiguous,
                            block + ": " + std::to_string(named.size()) + " targets are shown by that name: left"};
        return true;
    }
    if (named.empty()) {
        InputFile probe;
        if (!probe.open(givenTargetPath(change.target).native))
            work.statuses[i] = {RevertStatus::Missing, block + ": the target cannot be opened" +
                                                           causeAside({probe.openFailure(), probe.openFailureText()}) +
                                                           ": left"};
        else
            work.statuses[i] = {RevertStatus::NotATarget, block + ": not among the files that DEST_MASK " +
                                                              shownName(work.run.selection().destMask) +
                                                              " matches now: left"};
        return true;
    }
    const std::size_t n = named.front();
    if (work.checked && work.absoluteTargets[n].empty()) return noAbsolutePath(work.run.paths()[n].native);
    work.names[i] = targets[n].shown;
    const std::string& path = work.checked ? work.absoluteTargets[n] : work.run.paths()[n].native;
    work.places[path] = {work.checked ? work.absoluteTargets[n] : std::string(), n};
    work.blocks[{path, change.offset}].push_back(i);
    return true;
}

// Sorts the lines into blocks, or gives each that cannot be reverted its
// status. False when there is no plan.
bool sortLines(Revert& work) {
    const PatchSet& set = work.run.set();
    for (std::size_t i = 0; i < work.lines.size(); ++i) {
        const ChangeLine& change = work.lines[i].change;
        if (!work.lines[i].fault.empty()) {
            work.statuses[i] = {RevertStatus::Malformed, work.lines[i].fault};
            continue;
        }
        const bool absolute = change.version >= 2;
        work.names[i] = absolute ? shownName(change.target) : change.target;
        // Said once for each other file, at its first line.
        if (absolute && change.patch != work.givenPatch && work.otherPatchFiles.insert(change.patch).second)
            work.warnings[i] = "recorded with patch INI file " + shownName(change.patch) + ", not with " +
                               shownName(work.patchPath);
        if (std::string why = otherPatch(set, change); !why.empty()) {
            work.statuses[i] = {RevertStatus::OtherPatch, work.blockOf(i) + ": recorded for another patch: " + why};
            continue;
        }
        if (absolute && work.checked) {
            work.places[change.target].planned = change.target;
            work.blocks[{change.target, change.offset}].push_back(i);
            continue;
        }
        if (!placeLine(work, i)) return false;
    }
    return true;
}

// The words of a block's last line, from its verdict.
std::string wordVerdict(const Revert& work, const std::vector<std::size_t>& chain, const BlockVerdict& verdict) {
    const PatchSet& set = work.run.set();
    auto changeAt = [&](std::size_t k) -> const ChangeLine& { return work.lines[chain[k]].change; };
    const std::string block = work.blockOf(chain.back());
    const bool alone = chain.size() - verdict.first == 1;  // one change, not a chain of them
    const std::string before =
        alone ? " before" : " before line " + std::to_string(work.lines[chain[verdict.first]].number);
    const VariantIndex earlier = changeAt(verdict.first).found;
    const VariantIndex installed = verdict.holding ? changeAt(*verdict.holding).installed : noVariant;
    switch (verdict.status) {
    case RevertStatus::NoChange:
        return block + ": holds " + variantNamed(set, changeAt(chain.size() - 1).installed) +
               " as installed, the bytes it held" + before + ": nothing to revert";
    case RevertStatus::Undone:
        return block + ": holds the bytes it held" + before + " again: nothing to revert";
    case RevertStatus::Unreported:
        return block + ": holds " + variantNamed(set, installed) +
               " as installed, but the run reports no instance there: left";
    case RevertStatus::Holds:
        return block + ": holds " + variantNamed(set, installed) +
               (alone ? " as installed over " + variantNamed(set, earlier) + ": the plan puts " +
                            answerLetter(earlier) + " back"
                      : " as line " + std::to_string(work.lines[chain[*verdict.holding]].number) +
                            " installed it: the plan puts " + variantNamed(set, earlier) + " back, found" + before);
    default:
        return block + ": holds neither what was installed nor what it held before: left";
    }
}

// The words of a block that cannot be read.
std::string wordReadFault(const Revert& work, const std::string& block, const BlockRead& read) {
    if (read.fault == RevertStatus::Missing) return block + ": the target cannot be opened" + causeAside(read.cause) + ": left";
    if (read.fault == RevertStatus::Unreadable) return block + ": the target cannot be read: left";
    return block + ": the file ends before the block does (LENGTH " + std::to_string(work.run.set().blockLength) +
           "): left";
}

// The block's put-back in the checked plan.
void planBlock(Revert& work, const std::string& planned, const std::vector<std::size_t>& chain,
               const BlockVerdict& verdict, const BlockRead& read) {
    const ChangeLine& first = work.lines[chain[verdict.first]].change;
    const VariantIndex installed = work.lines[chain[*verdict.holding]].change.installed;
    if (work.plan.targets.empty() || work.plan.targets.back().path != planned) {
        work.plan.targets.push_back({planned, {}});
        work.bytes.emplace_back();
    }
    PlannedInstance& item = work.plan.targets.back().instances.emplace_back();
    item.offset = work.lines[chain.back()].change.offset;
    item.found = installed;
    item.foundName = work.run.set().designations[static_cast<std::size_t>(installed)];
    item.block = sha256Text(read.now.data(), read.now.size());
    item.restore = true;
    item.restoreBytes = first.before;
    work.bytes.back().push_back({read.now, item.restoreBytes});
    if (work.starts.size() < work.plan.targets.size()) work.starts.push_back({chain[verdict.first], read.bits});
    work.starts.back().line = std::min(work.starts.back().line, chain[verdict.first]);
}

// Reads a block, tells what its lines come to and, where it holds what was
// installed, plans it or answers its menu.
void revertBlock(Revert& work, const std::string& path, const std::vector<std::size_t>& chain) {
    const Place& place = work.places[path];
    // Earlier lines of a block: a later one changed it again.
    for (std::size_t k = 0; k + 1 < chain.size(); ++k)
        work.statuses[chain[k]] = {RevertStatus::Superseded,
                                   work.blockOf(chain[k]) + ": line " +
                                       std::to_string(work.lines[chain[k + 1]].number) +
                                       " changed the same block again"};
    const ChangeLine& last = work.lines[chain.back()].change;
    LineStatus& status = work.statuses[chain.back()];
    const BlockRead read = readBlock(path, last.offset, last.after.size());
    if (read.fault != RevertStatus::Holds) {
        status = {read.fault, wordReadFault(work, work.blockOf(chain.back()), read)};
        return;
    }
    std::optional<std::size_t> menu;
    if (!work.checked)
        if (auto at = work.menuAt.find({*place.runTarget, last.offset}); at != work.menuAt.end()) menu = at->second;
    std::vector<const ChangeLine*> changes;
    for (std::size_t i : chain) changes.push_back(&work.lines[i].change);
    const BlockVerdict verdict = classifyBlock(changes, read.now, work.checked || menu);
    status = {verdict.status, wordVerdict(work, chain, verdict)};
    if (verdict.status != RevertStatus::Holds) return;
    if (menu) work.answers[*menu] = changes[verdict.first]->found;
    if (work.checked) planBlock(work, place.planned, chain, verdict, read);
}

// A target's permission bits are the target's, not a block's: the plan puts
// back those it had before the first change it puts back, which the later
// lines of the same run record as the bits that change left.
void planPermissionBits(Revert& work) {
    for (std::size_t t = 0; t < work.plan.targets.size(); ++t) {
        const Start& start = work.starts[t];
        const ChangeLine& change = work.lines[start.line].change;
        std::uint32_t mode = change.modeBefore;
        // Lines of earlier releases hold no permission bits: the target
        // keeps those it has.
        if (change.version < 2) {
            mode = start.bits;
            work.warnings[start.line] = "no permission bits recorded (a line of an earlier release): the plan gives " +
                                        shownName(work.names[start.line]) + " those it has now, " + octalMode(mode);
        }
        for (PlannedInstance& item : work.plan.targets[t].instances) item.restoreMode = mode;
    }
}

// The status of every line, with its warning before it.
std::string statusLines(const Revert& work, const std::string& logPath) {
    std::string report;
    const std::string log = shown(logPath, 200, false);
    for (std::size_t i = 0; i < work.lines.size(); ++i) {
        const std::string where = log + ":" + std::to_string(work.lines[i].number) + ": ";
        if (!work.warnings[i].empty()) report += where + "warning: " + work.warnings[i] + "\n";
        report += where + statusWord(work.statuses[i].status) + ": " + work.statuses[i].detail + "\n";
    }
    return report;
}

// What the answers for the dialogue do, as a rule plan's summary says it.
std::string answersSummary(const Revert& work) {
    std::size_t installs = 0, targetsChanged = 0;
    std::size_t menu = 0;
    for (const TargetReport& target : work.run.targets()) {
        bool changed = false;
        for (std::size_t k = 0; k < target.instances.size(); ++k, ++menu)
            if (work.answers[menu] != noVariant) {
                ++installs;
                changed = true;
            }
        targetsChanged += changed;
    }
    return planSummary(work.answers.size(), installs, targetsChanged, work.run.targets().size());
}

// The run a plan is for; a status when there is no plan.
std::optional<int> prepareRun(PlanRun& run, const std::string& patchPath, bool checked, bool byRun) {
    if (RunEnd stop = run.prepare(patchPath); stop.stopped()) return noPlan(stop);
    if (checked)
        if (RunEnd stop = run.digest(); stop.stopped()) return noPlan(stop);
    if (byRun) {
        if (RunEnd stop = run.run(); stop.stopped()) return noPlan(stop);
        if (run.patchFilesChanged()) return noPlanFilesChanged();
    }
    return std::nullopt;
}

// Where the run targets stand and the menus they bring.
void placeTargets(Revert& work) {
    const std::vector<TargetReport>& targets = work.run.targets();
    // Each run target by the path it opens and, for a checked plan, by its
    // absolute path, which is also how version 2 lines name it.
    work.absoluteTargets.resize(targets.size());
    for (std::size_t n = 0; n < targets.size(); ++n)
        if (!absolutePath(work.run.paths()[n].native, work.absoluteTargets[n])) work.absoluteTargets[n].clear();
    if (!absolutePath(work.patchPath, work.givenPatch)) work.givenPatch.clear();
    for (std::size_t n = 0; n < targets.size(); ++n)
        for (const InstanceReport& instance : targets[n].instances) {
            work.menuAt[{n, instance.offset}] = work.answers.size();
            work.answers.push_back(noVariant);
        }
    work.statuses.resize(work.lines.size());
    work.warnings.resize(work.lines.size());
    work.names.resize(work.lines.size());
}

}  // namespace

int writeRevertPlan(const std::string& logPath, const std::string& patchPath, const OutputForm& form) {
    std::vector<ReadChangeLine> lines;
    std::string fault;
    if (!readChangeRecord(logPath, lines, fault)) {
        console::writeError("vpatch-check: " + fault + "\n");
        return planUsage;
    }
    // A checked plan finds the targets of version 2 lines by their absolute
    // paths, from any folder; the run over what DEST_MASK matches now is
    // needed for the answers, which follow its menus, and to find those of
    // version 1 lines by the names it shows.
    const bool checked = form.checkedPlan;
    bool byRun = !checked;
    for (const ReadChangeLine& line : lines) byRun = byRun || (line.fault.empty() && line.change.version < 2);
    PlanRun run;
    if (std::optional<int> stopped = prepareRun(run, patchPath, checked, byRun)) return *stopped;

    Revert work(lines, patchPath, run, checked);
    placeTargets(work);
    if (!sortLines(work)) return planRunStops;
    work.plan.kind = PlanKind::Revert;
    work.plan.digest = run.patchDigest();
    if (checked && !planPaths(work.plan, patchPath)) return planRunStops;
    for (const auto& [key, chain] : work.blocks) revertBlock(work, key.first, chain);
    planPermissionBits(work);

    PlanCounts counts;
    for (const LineStatus& status : work.statuses) {
        if (alreadyBack(status.status)) ++counts.already;
        if (!reverted(status.status)) ++counts.left;
    }
    std::string report = statusLines(work, logPath);
    if (checked) {
        for (const PlannedTarget& target : work.plan.targets) counts.install += target.instances.size();
        report += revertSummary(counts, work.plan.targets.size());
    } else {
        report += answersSummary(work);
    }
    const PlanOutline outline{std::move(work.plan), std::move(work.bytes), counts, std::move(work.answers)};
    const int made = writePlan(formPlan(form, outline), report);
    return made == planMade && counts.left > 0 ? planRunStops : made;
}

}  // namespace vpatcher
