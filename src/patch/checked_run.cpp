/*
 * Carries out a plan, a set of rules or a revert in two stages, so that trouble in any target is
 * met before the first block is written. The first stage looks at all targets and gathers a list
 * of writes, counting the blocks left alone or already as wanted. Plans and rules do this through
 * a survey of the targets, while a revert opens the files its plan names. All three then call
 * settle and preflightAndInstall, which checks every write and installs the list as one group that
 * is put back if a write fails or the run is interrupted.
 */
#include "patch/checked_run.h"

#include "patch/installation.h"
#include "patch/patch_files.h"
#include "patch/plan_survey.h"
#include "patch/recovery.h"
#include "patch/rollback_record.h"
#include "patch/sha256.h"
#include "patch/target_loop.h"
#include "platform/binary_file.h"
#include "platform/fault_injection.h"
#include "platform/file_attributes.h"
#include "words/menu_letters.h"

#include <map>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace vpatcher {

namespace {

// One block the run will write.
struct PlannedWrite {
    // `write` will point at `digest` and `bytes` of this same object, so those pointers hold only
    // while the object stays where it is. See settle.
    TargetPath target;
    FileIdentity analysed;
    BlockWrite write;
    std::string digest;
    Bytes bytes;  // a revert's
};

// A plan may name only the patch's own variants: a letter beyond them would
// pick no template.
RunEnd checkVariants(const CheckedPlan& plan, const PatchSet& set) {
    // Variants count from 0, so with a variantCount of 3 the letters a to c pass and d, which is
    // 3, is refused. noVariant means "leave it" and is let through. The set must already be
    // loaded, as its count is the limit.
    for (const PlannedTarget& target : plan.targets)
        for (const PlannedInstance& instance : target.instances)
            for (VariantIndex variant : {instance.found, instance.install})
                if (variant != noVariant && variant >= set.variantCount)
                    return refused(shownInFolder(target.path, plan.folder) + ": the plan names variant " +
                                   variantLetter(variant) + ", beyond NR_FILES " +
                                   std::to_string(set.variantCount));
    return completed();
}

// The patch files loaded anew and compared with the plan's digest.
RunEnd checkDigest(const CheckedPlan& plan, const std::string& iniPath, PatchSet& set) {
    // Loading comes first because the digest covers the templates and the mask as they stand in
    // the set. Callers also rely on this call to fill the set they go on to use.
    if (RunEnd stop = loadPatchFiles(set); stop.stopped()) return stop;
    std::string digest;
    if (!patchDigest(iniPath, set, digest)) {
        const std::string shown = shownName(iniPath);
        return fileStop(StopReason::CannotRead, readFailureMessage(shown), shown);
    }
    if (digest != plan.digest)
        return refused(shownInFolder(iniPath, plan.folder) +
                       ": the patch INI file, a template or the mask is not as it was when the plan was made");
    return completed();
}

// Each target to be written can be made writable by this user and can
// keep its rollback record.
RunEnd checkWritable(const std::vector<PlannedWrite>& writes) {
    // The first target that fails refuses the whole run, while nothing has been written yet. A
    // target with several blocks in the list is checked once for each of them.
    for (const PlannedWrite& planned : writes) {
        InputFile file;
        std::string why;
        if (!file.openToMakeWritable(planned.target.native)) {
            const std::string words = openFailureWords(file.openFailure(), file.openFailureText());
            return refused(planned.target.shown + ": cannot be opened" +
                           (words.empty() ? std::string() : " (" + shownName(words) + ")"));
        }
        if (!mayBeMadeWritable(file, planned.target.native, why))
            return refused(planned.target.shown + ": cannot be written (" + why + ")");
        if (!RollbackFile::canStore(planned.target))
            return refused(planned.target.shown +
                           ": cannot be written (its rollback record can be stored neither beside it nor in the "
                           "state folder)");
    }
    // The run's marker always goes to the state folder.
    if (!writes.empty() && !RunMarker::canCreate())
        return refused("The run's marker cannot be stored in the state folder");
    return completed();
}

// The writes, each a transaction, as one group.
RunEnd installAll(PatchSet& set, std::vector<PlannedWrite>& writes, RunSink& sink) {
    // The marker has to be stored before the first block is written. If that fails the run ends
    // here, with nothing to put back.
    InstallationGroup group;
    if (!group.begin())
        return fileStop(StopReason::CannotWrite,
                        "Unable to store the run's marker in the state folder; nothing written", "");
    for (PlannedWrite& planned : writes) {
        const RunEnd stop = installBlock(set, planned.target, planned.analysed, planned.write, sink, &group);
        // Putting back the group undoes the blocks installed before this one too, so a failure in
        // the third write also takes back the first two.
        if (stop.stopped()) {
            group.putBack(sink);
            return stop;
        }
        // Placed after the first block and before the next, where the group is only partly
        // installed.
        if (group.installed() == 1) endAbruptlyAt(FaultPoint::KillBetween);
        // Asked after each write, the last one included, so an interruption that arrives before
        // commit still puts the whole group back.
        if (std::optional<RunEnd> interrupted = sink.interruption()) {
            group.putBack(sink);
            return *interrupted;
        }
    }
    if (std::optional<RunEnd> stop = group.commit(set, sink)) return *stop;
    return completed();
}

// The plan's patch, its digest and then every write, after the preflight.
CheckedOutcome preflightAndInstall(PatchSet& set, std::vector<PlannedWrite>& writes, CheckedOutcome outcome,
                                   RunSink& sink, const CheckedRunOptions& options) {
    // Nothing is written unless every target has passed this check.
    if ((outcome.stop = checkWritable(writes)).stopped()) return outcome;
    // Set before the dry run returns, so there it means the number of blocks that would be
    // installed.
    outcome.installed = writes.size();
    if (options.dryRun || writes.empty()) return outcome;
    outcome.stop = installAll(set, writes, sink);
    // The count was set in advance, so a run that stopped must take it back and report none
    // installed.
    if (outcome.stop.stopped()) outcome.installed = 0;
    return outcome;
}

// The pointers inside `write` stay unset here: `planned` is a local object that still moves into
// the list, and a pointer to its digest would be left behind.
PlannedWrite writeOf(const SurveyedTarget& target, const SurveyedInstance& instance, VariantIndex install) {
    PlannedWrite planned;
    planned.target = target.path;
    planned.analysed = instance.analysed;
    planned.digest = instance.digest;
    planned.write.offset = instance.offset;
    planned.write.found = static_cast<std::int16_t>(instance.variant);
    planned.write.chosen = static_cast<std::int16_t>(install);
    return planned;
}

// Points every write at its own digest and bytes once the list stands.
void settle(std::vector<PlannedWrite>& writes) {
    for (PlannedWrite& planned : writes) {
        planned.write.digest = &planned.digest;
        // `bytes` is filled for a revert alone. For an apply the pointer keeps its initial value,
        // and the block written follows from the chosen variant.
        if (!planned.bytes.empty()) planned.write.bytes = &planned.bytes;
    }
}

// Turns running out of memory into an ordinary stop, in one place for all three entries. Counts
// gathered so far are dropped with the old outcome, and other exceptions pass through.
template <typename Work>
CheckedOutcome guarded(Work work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        CheckedOutcome outcome;
        outcome.stop = outOfMemoryStop();
        return outcome;
    }
}

}  // namespace

CheckedOutcome carryOutPlan(const CheckedPlan& plan, const std::string& iniPath, PatchSet& set,
                            const TargetSelection& selection, RunSink& sink, const CheckedRunOptions& options) {
    return guarded([&] {
        CheckedOutcome outcome;
        // The digest check loads the set, so it has to come before the variant check and the
        // survey, which both use it.
        if ((outcome.stop = checkDigest(plan, iniPath, set)).stopped()) return outcome;
        if ((outcome.stop = checkVariants(plan, set)).stopped()) return outcome;
        SurveySink survey(sink, options.dryRun);
        RunOptions run;
        // A dry run must not write, so it does not ask for interrupted installations to be put
        // back.
        run.restoreInterrupted = !options.dryRun;
        if ((outcome.stop = processAllTargets(set, selection, survey, run)).stopped()) return outcome;
        // The files as the searches read them, once more: one that changed
        // meanwhile is not what the plan was made with.
        if ((outcome.stop = checkDigest(plan, iniPath, set)).stopped()) return outcome;
        // The plan has to match what the survey found before any of its actions is used. The loop
        // below depends on that match.
        if (std::optional<std::string> difference = firstDifference(plan, set, survey.targets)) {
            outcome.stop = refused(*difference);
            return outcome;
        }
        // Looks targets up by absolute path. The pointers lead into plan.targets, which is not
        // changed while they are in use.
        std::map<std::string, const PlannedTarget*> planned;
        for (const PlannedTarget& target : plan.targets) planned.emplace(target.path, &target);
        std::vector<PlannedWrite> writes;
        for (const SurveyedTarget& target : survey.targets) {
            // Neither the lookup nor the index k is checked further: at() would throw for an
            // unknown path, and a shorter instance list would be read past its end. The comparison
            // above has to rule out both.
            const PlannedTarget& wanted = *planned.at(target.absolute);
            for (std::size_t k = 0; k < target.instances.size(); ++k) {
                const VariantIndex install = wanted.instances[k].install;
                // With variant a found, the action "x" counts as left, "a" as already there, and
                // "b" becomes a write.
                if (install == noVariant)
                    ++outcome.left;
                else if (install == target.instances[k].variant)
                    ++outcome.already;
                else
                    writes.push_back(writeOf(target, target.instances[k], install));
            }
        }
        settle(writes);
        return preflightAndInstall(set, writes, outcome, sink, options);
    });
}

CheckedOutcome carryOutRules(const PlanRules& rules, PatchSet& set, const TargetSelection& selection,
                             RunSink& sink, const CheckedRunOptions& options) {
    // Works like carryOutPlan without a plan to compare with: the survey alone says what is there,
    // and the rules choose for each instance. No patch file is loaded or checked against a digest
    // here, so the caller hands in a set ready for use.
    return guarded([&] {
        CheckedOutcome outcome;
        SurveySink survey(sink, options.dryRun);
        RunOptions run;
        run.restoreInterrupted = !options.dryRun;
        if ((outcome.stop = processAllTargets(set, selection, survey, run)).stopped()) return outcome;
        std::vector<PlannedWrite> writes;
        for (const SurveyedTarget& target : survey.targets)
            for (const SurveyedInstance& instance : target.instances) {
                // The rules see just the variant found, so all blocks holding the same variant get
                // the same treatment. noVariant as the answer leaves the block as it is.
                const VariantIndex install = rules.planned(instance.variant);
                if (install == noVariant)
                    ++outcome.left;
                else if (install == instance.variant)
                    ++outcome.already;
                else
                    writes.push_back(writeOf(target, instance, install));
            }
        settle(writes);
        return preflightAndInstall(set, writes, outcome, sink, options);
    });
}

CheckedOutcome carryOutRevert(const CheckedPlan& plan, const std::string& iniPath, PatchSet& set, RunSink& sink,
                              const CheckedRunOptions& options) {
    return guarded([&] {
        CheckedOutcome outcome;
        if ((outcome.stop = checkDigest(plan, iniPath, set)).stopped()) return outcome;
        if ((outcome.stop = checkVariants(plan, set)).stopped()) return outcome;
        // Read after checkDigest, which loads the set this length belongs to.
        const std::size_t length = static_cast<std::size_t>(set.blockLength);
        std::vector<PlannedWrite> writes;
        for (const PlannedTarget& planned : plan.targets) {
            TargetPath target = givenTargetPath(planned.path);
            target.shown = shownInFolder(planned.path, plan.folder);
            // Putting the old installation back would be a write, and judging the file in its
            // present state would compare blocks that are about to change. A dry run therefore
            // refuses.
            if (options.dryRun && pendingRollback(target)) {
                outcome.stop = refused(target.shown + ": an interrupted installation waits to be put back, which a "
                                                      "dry run does not do");
                return outcome;
            }
            // Must come before the file is opened, so that the blocks compared below are those
            // left after the putting back.
            if (!options.dryRun && (outcome.stop = restoreInterrupted(target, sink)).stopped()) return outcome;
            InputFile file;
            if (!file.open(target.native)) {
                // A target without instances asks for nothing, so it does not matter that it
                // cannot be opened.
                if (planned.instances.empty()) continue;
                const std::string words = openFailureWords(file.openFailure(), file.openFailureText());
                outcome.stop = refused(target.shown + ": " + expected(planned.instances.front()) +
                                       ", found none: it cannot be opened" +
                                       (words.empty() ? std::string() : " (" + shownName(words) + ")"));
                return outcome;
            }
            // Taken once from the open file and given to each of its writes, so that installBlock
            // can tie them to the file that was read here.
            const FileIdentity analysed = file.identity();
            sink.analysing(target, 0);
            std::int64_t number = 0;
            for (const PlannedInstance& instance : planned.instances) {
                Bytes block(length);
                // Fewer bytes than a whole block means the file now ends before or inside it, so
                // the planned block is not there.
                if (file.readAt(instance.offset, block.data(), length) != length) {
                    outcome.stop = refused(target.shown + ": " + expected(instance) + ", found none");
                    return outcome;
                }
                const std::string digest = sha256Text(block.data(), length);
                // The digest shows that the block is still the one planned over. The length test
                // keeps a plan from putting back more or fewer bytes than a block holds.
                if (digest != instance.block || instance.restoreBytes.size() != length) {
                    outcome.stop = refused(target.shown + ": the block at " + std::to_string(instance.offset) +
                                           " is not the one the plan was made over");
                    return outcome;
                }
                sink.reported(set, target, FoundInstance{instance.found, instance.offset, ++number, true, &block,
                                                         analysed});
                // Bytes and permission bits must both agree. If the bytes are equal but the mode
                // is 0755 instead of 0644, the block still goes on the list, as that write brings
                // the old mode back.
                if (instance.restoreBytes == block && file.permissionBits() == instance.restoreMode) {
                    ++outcome.already;
                    continue;
                }
                PlannedWrite write;
                write.target = target;
                write.analysed = analysed;
                write.digest = digest;
                write.bytes = instance.restoreBytes;
                write.write.offset = instance.offset;
                write.write.found = static_cast<std::int16_t>(instance.found);
                // Said as the variant the old bytes hold at its fixed positions.
                write.write.chosen = static_cast<std::int16_t>(instance.found);
                // The first template that fits gives the letter. If none does, the variant found
                // stays as the one named, and the bytes written are the plan's either way.
                for (VariantIndex v = 0; v < set.variantCount; ++v)
                    if (matchesAtFixedPositions(set, instance.restoreBytes.data(),
                                                set.templates[static_cast<std::size_t>(v)])) {
                        write.write.chosen = static_cast<std::int16_t>(v);
                        break;
                    }
                write.write.mode = instance.restoreMode;
                // Each block becomes its own write, even when several lie in one file, and they
                // keep the order of the plan.
                writes.push_back(std::move(write));
            }
        }
        settle(writes);
        return preflightAndInstall(set, writes, outcome, sink, options);
    });
}

// Does not look at outcome.stop, so it is meant for runs that were not stopped: a stopped run has
// 0 installed and would read as "Nothing to do".
std::string outcomeSummary(const CheckedOutcome& outcome, bool dryRun) {
    const std::string counts = std::to_string(outcome.left) + " left, " + std::to_string(outcome.already) +
                               " already as planned";
    // Tested first because `installed` counts planned writes in a dry run. With 2, 1 and 3 the
    // text is "Preflight passed: 2 to install, 1 left, 3 already as planned; nothing written".
    if (dryRun)
        return "Preflight passed: " + std::to_string(outcome.installed) + " to install, " + counts +
               "; nothing written";
    if (outcome.installed == 0) return "Nothing to do: 0 installed, " + counts;
    return "Done: " + std::to_string(outcome.installed) + " installed, " + counts;
}

}  // namespace vpatcher
