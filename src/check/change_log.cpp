#include "check/change_log.h"

#include "analysis/shown_text.h"
#include "check/plan.h"
#include "patch/change_line.h"
#include "patch/sha256.h"
#include "platform/binary_file.h"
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

enum class Status {
    Holds,       // holds what was installed: the plan reverts it
    NoChange,    // holds what was installed, which is what it held before
    Undone,      // holds what it held before the change again
    Changed,     // holds something else
    Superseded,  // a later line records a change of the same block
    Missing,
    Short,
    Unreadable,
    Malformed,
    OtherPatch,
    NotATarget,
    Ambiguous,
    Unreported,  // holds what was installed, but the run reports no instance there
};

const char* statusWord(Status status) {
    switch (status) {
    case Status::Holds: return "holds";
    case Status::NoChange: return "no-change";
    case Status::Undone: return "undone";
    case Status::Changed: return "changed";
    case Status::Superseded: return "superseded";
    case Status::Missing: return "missing";
    case Status::Short: return "short";
    case Status::Unreadable: return "unreadable";
    case Status::Malformed: return "malformed";
    case Status::OtherPatch: return "other-patch";
    case Status::NotATarget: return "not-a-target";
    case Status::Ambiguous: return "ambiguous";
    case Status::Unreported: return "unreported";
    }
    return "malformed";
}

// Whether the plan reverts the line's change or it needs nothing.
bool reverted(Status status) {
    return status == Status::Holds || status == Status::NoChange || status == Status::Undone ||
           status == Status::Superseded;
}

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
    Status status = Status::Malformed;
    std::string detail;
};

// Every line of the record; false when it cannot be read, with why.
bool readRecord(const std::string& path, std::vector<ReadChangeLine>& changes, std::string& fault) {
    InputFile file;
    if (!file.open(path)) {
        fault = "cannot open change record " + shown(path, 200, false) +
                causeAside({file.openFailure(), file.openFailureText()});
        return false;
    }
    std::vector<unsigned char> buffer(65536);
    ChangeLineReader reader;
    while (std::size_t got = file.read(buffer.data(), buffer.size())) reader.feed(buffer.data(), got);
    if (file.failed()) {
        fault = "cannot read change record " + shown(path, 200, false);
        return false;
    }
    reader.finish();
    changes = std::move(reader.lines());
    return true;
}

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

}  // namespace

int writeRevertPlan(const std::string& logPath, const std::string& patchPath, PlanForm form) {
    std::vector<ReadChangeLine> lines;
    std::string fault;
    if (!readRecord(logPath, lines, fault)) {
        console::writeError("vpatch-check: " + fault + "\n");
        return planUsage;
    }
    // A checked plan finds the targets of version 2 lines by their absolute
    // paths, from any folder; the run over what DEST_MASK matches now is
    // needed for the answers, which follow its menus, and to find those of
    // version 1 lines by the names it shows.
    const bool checked = form != PlanForm::Answers;
    bool byRun = !checked;
    for (const ReadChangeLine& line : lines) byRun = byRun || (line.fault.empty() && line.change.version < 2);

    PlanRun run;
    if (Stop stop = run.prepare(patchPath); stop.stopped()) return noPlan(stop);
    if (checked)
        if (Stop stop = run.digest(); stop.stopped()) return noPlan(stop);
    if (byRun) {
        if (Stop stop = run.run(); stop.stopped()) return noPlan(stop);
        if (run.patchFilesChanged()) return noPlanFilesChanged();
    }
    const PatchSet& set = run.set();
    const std::vector<TargetReport>& targets = run.targets();
    // Each run target by the path it opens and, for a checked plan, by its
    // absolute path, which is also how version 2 lines name it.
    std::vector<std::string> absoluteTargets(targets.size());
    for (std::size_t n = 0; n < targets.size(); ++n)
        if (!absolutePath(run.paths()[n].native, absoluteTargets[n])) absoluteTargets[n].clear();
    std::string givenPatch;
    if (!absolutePath(patchPath, givenPatch)) givenPatch.clear();

    // The answers in run order, and where each reported instance stands.
    std::vector<VariantIndex> answers;
    std::map<std::pair<std::size_t, std::int64_t>, std::size_t> menuAt;
    for (std::size_t n = 0; n < targets.size(); ++n)
        for (const InstanceReport& instance : targets[n].instances) {
            menuAt[{n, instance.offset}] = answers.size();
            answers.push_back(noVariant);
        }

    // A target the lines name, by the path that opens it.
    struct Place {
        std::string planned;  // absolute, as the checked plan names it
        std::optional<std::size_t> runTarget;
    };
    std::map<std::string, Place> places;

    std::vector<LineStatus> statuses(lines.size());
    std::vector<std::string> warnings(lines.size());
    std::vector<std::string> names(lines.size());  // of each line's target, as the statuses show it
    std::set<std::string> otherPatchFiles;
    // The lines of each block of a target, in record order.
    std::map<std::pair<std::string, std::int64_t>, std::vector<std::size_t>> blocks;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ChangeLine& change = lines[i].change;
        LineStatus& status = statuses[i];
        if (!lines[i].fault.empty()) {
            status = {Status::Malformed, lines[i].fault};
            continue;
        }
        const bool absolute = change.version >= 2;
        names[i] = absolute ? shownName(change.target) : change.target;
        // Said once for each other file, at its first line.
        if (absolute && change.patch != givenPatch && otherPatchFiles.insert(change.patch).second)
            warnings[i] = "recorded with patch INI file " + shownName(change.patch) + ", not with " +
                          shownName(patchPath);
        if (std::string why = otherPatch(set, change); !why.empty()) {
            status = {Status::OtherPatch, blockAt(names[i], change) + ": recorded for another patch: " + why};
            continue;
        }
        if (absolute && checked) {
            places[change.target].planned = change.target;
            blocks[{change.target, change.offset}].push_back(i);
            continue;
        }
        std::vector<std::size_t> named;
        for (std::size_t n = 0; n < targets.size(); ++n)
            if (absolute ? !absoluteTargets[n].empty() && absoluteTargets[n] == change.target
                         : targets[n].shown == change.target)
                named.push_back(n);
        if (named.size() > 1) {
            status = {Status::Ambiguous, blockAt(names[i], change) + ": " + std::to_string(named.size()) +
                                             " targets are shown by that name: left"};
            continue;
        }
        if (named.empty()) {
            InputFile probe;
            if (!probe.open(givenTargetPath(change.target).native))
                status = {Status::Missing, blockAt(names[i], change) + ": the target cannot be opened" +
                                               causeAside({probe.openFailure(), probe.openFailureText()}) + ": left"};
            else
                status = {Status::NotATarget, blockAt(names[i], change) + ": not among the files that DEST_MASK " +
                                                  shownName(run.selection().destMask) + " matches now: left"};
            continue;
        }
        const std::size_t n = named.front();
        if (checked && absoluteTargets[n].empty()) return noAbsolutePath(run.paths()[n].native), planRunStops;
        names[i] = targets[n].shown;
        const std::string& path = checked ? absoluteTargets[n] : run.paths()[n].native;
        places[path] = {checked ? absoluteTargets[n] : std::string(), n};
        blocks[{path, change.offset}].push_back(i);
    }
    auto blockOf = [&](std::size_t i) { return blockAt(names[i], lines[i].change); };

    CheckedPlan plan;
    plan.kind = PlanKind::Revert;
    plan.digest = run.patchDigest();
    if (checked && !planPaths(plan, patchPath)) return planRunStops;
    PlanBytes bytes;
    // Of each planned target: its line that the earliest of the changes
    // the plan puts back began with, and its permission bits now.
    struct Start {
        std::size_t line;
        std::uint32_t bits;
    };
    std::vector<Start> starts;
    for (const auto& [key, chain] : blocks) {
        const std::string& path = key.first;
        const Place& place = places[path];
        auto changeAt = [&](std::size_t k) -> const ChangeLine& { return lines[chain[k]].change; };
        // Earlier lines of a block: a later one changed it again.
        for (std::size_t k = 0; k + 1 < chain.size(); ++k)
            statuses[chain[k]] = {Status::Superseded, blockOf(chain[k]) + ": line " +
                                                          std::to_string(lines[chain[k + 1]].number) +
                                                          " changed the same block again"};
        // Where the block's changes began, as far as each one changed what
        // the one before it had installed.
        std::size_t first = chain.size() - 1;
        while (first > 0 && changeAt(first - 1).after == changeAt(first).before) --first;
        const ChangeLine& last = changeAt(chain.size() - 1);
        const std::string block = blockOf(chain.back());
        LineStatus& status = statuses[chain.back()];

        InputFile file;
        if (!file.open(path)) {
            status = {Status::Missing, block + ": the target cannot be opened" +
                                           causeAside({file.openFailure(), file.openFailureText()}) + ": left"};
            continue;
        }
        Bytes now(last.after.size());
        // A block beyond the end is short however far beyond it starts.
        const std::int64_t size = file.sizeAtOpen();
        if (size >= 0 && (last.offset > size || static_cast<std::uint64_t>(size - last.offset) < now.size())) {
            status = {Status::Short, block + ": the file ends before the block does (LENGTH " +
                                         std::to_string(set.blockLength) + "): left"};
            continue;
        }
        const bool positioned = file.seek(last.offset);
        const std::size_t got = positioned ? file.read(now.data(), now.size()) : 0;
        if (file.failed() || !positioned) {
            status = {Status::Unreadable, block + ": the target cannot be read: left"};
            continue;
        }
        if (got < now.size()) {
            status = {Status::Short, block + ": the file ends before the block does (LENGTH " +
                                         std::to_string(set.blockLength) + "): left"};
            continue;
        }
        // The latest installation of the block that it still holds.
        std::optional<std::size_t> holding;
        for (std::size_t k = chain.size(); k-- > first;)
            if (now == changeAt(k).after) {
                holding = chain[k];
                break;
            }
        const bool alone = chain.size() - first == 1;  // one change, not a chain of them
        const std::string before = alone ? " before" : " before line " + std::to_string(lines[chain[first]].number);
        const VariantIndex earlier = changeAt(first).found;
        std::optional<std::map<std::pair<std::size_t, std::int64_t>, std::size_t>::const_iterator> menu;
        if (!checked)
            if (auto at = menuAt.find({*place.runTarget, last.offset}); at != menuAt.end()) menu = at;
        if (now == changeAt(first).before) {
            if (holding)
                status = {Status::NoChange, block + ": holds " + variantNamed(set, last.installed) +
                                                " as installed, the bytes it held" + before + ": nothing to revert"};
            else
                status = {Status::Undone, block + ": holds the bytes it held" + before +
                                              " again: nothing to revert"};
        } else if (!holding) {
            status = {Status::Changed, block +
                                           ": holds neither what was installed nor what it held before: left"};
        } else if (!checked && !menu) {
            status = {Status::Unreported, block + ": holds " +
                                              variantNamed(set, lines[*holding].change.installed) +
                                              " as installed, but the run reports no instance there: left"};
        } else {
            const VariantIndex installed = lines[*holding].change.installed;
            if (menu) answers[(*menu)->second] = earlier;
            status = {Status::Holds,
                      block + ": holds " + variantNamed(set, installed) +
                          (alone ? " as installed over " + variantNamed(set, earlier) + ": the plan puts " +
                                     answerLetter(earlier) + " back"
                                 : " as line " + std::to_string(lines[*holding].number) +
                                       " installed it: the plan puts " + variantNamed(set, earlier) + " back, found" +
                                       before)};
            if (!checked) continue;
            if (plan.targets.empty() || plan.targets.back().path != place.planned) {
                plan.targets.push_back({place.planned, {}});
                bytes.emplace_back();
            }
            PlannedInstance& item = plan.targets.back().instances.emplace_back();
            item.offset = last.offset;
            item.found = installed;
            item.foundName = set.designations[static_cast<std::size_t>(installed)];
            item.block = sha256Text(now.data(), now.size());
            item.restore = true;
            item.restoreBytes = changeAt(first).before;
            bytes.back().push_back({now, item.restoreBytes});
            if (starts.size() < plan.targets.size()) starts.push_back({chain[first], file.permissionBits()});
            starts.back().line = std::min(starts.back().line, chain[first]);
        }
    }

    // A target's permission bits are the target's, not a block's: the plan
    // puts back those it had before the first change it puts back, which
    // the later lines of the same run record as the bits that change left.
    for (std::size_t t = 0; t < plan.targets.size(); ++t) {
        const ChangeLine& change = lines[starts[t].line].change;
        std::uint32_t mode = change.modeBefore;
        // Lines of earlier releases hold no permission bits: the target
        // keeps those it has.
        if (change.version < 2) {
            mode = starts[t].bits;
            warnings[starts[t].line] = "no permission bits recorded (a line of an earlier release): the plan gives " +
                                       shownName(names[starts[t].line]) + " those it has now, " + octalMode(mode);
        }
        for (PlannedInstance& item : plan.targets[t].instances) item.restoreMode = mode;
    }

    PlanCounts counts;
    for (const LineStatus& status : statuses) {
        if (status.status == Status::NoChange || status.status == Status::Undone) ++counts.already;
        if (!reverted(status.status)) ++counts.left;
    }
    std::string report;
    const std::string log = shown(logPath, 200, false);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string where = log + ":" + std::to_string(lines[i].number) + ": ";
        if (!warnings[i].empty()) report += where + "warning: " + warnings[i] + "\n";
        report += where + statusWord(statuses[i].status) + ": " + statuses[i].detail + "\n";
    }
    int made;
    if (checked) {
        for (const PlannedTarget& target : plan.targets) counts.install += target.instances.size();
        report += revertSummary(counts, plan.targets.size());
        made = writePlan(formPlan(form, plan, bytes, counts), report);
    } else {
        std::string text = "y\n";
        std::size_t installs = 0, targetsChanged = 0;
        std::size_t menu = 0;
        for (const TargetReport& target : targets) {
            bool changed = false;
            for (std::size_t k = 0; k < target.instances.size(); ++k, ++menu) {
                text += answerLetter(answers[menu]) + "\n";
                if (answers[menu] != noVariant) {
                    ++installs;
                    changed = true;
                }
            }
            targetsChanged += changed;
        }
        report += planSummary(answers.size(), installs, targetsChanged, targets.size());
        made = writePlan(text, report);
    }
    return made == planMade && counts.left > 0 ? planRunStops : made;
}

}  // namespace vpatcher
