/*
 * Builds the report on one patch file by taking the same steps as a run and recording what each
 * gives. The entries are read into a KeyStore first, the patch set is fetched from that store,
 * then its files are checked and the targets scanned. An unopened patch file or a missing entry
 * ends the check early, yet each way out sets the run's outcome and calls addFindings last, when
 * the facts gathered so far are in the report. The two helpers turn the store and the run's end
 * into their parts of the report.
 */
#include "analysis/analysis.h"

#include "analysis/file_checks.h"
#include "analysis/findings.h"
#include "analysis/reader_items.h"
#include "ini/key_store.h"
#include "words/shown_text.h"

namespace vpatcher {

namespace {

// Reads the store again instead of copying the fetched set, so that a value which is absent stays
// unset in the report. The variable text is shared by the lookups and is used only after one that
// succeeded.
PatchSetReport describePatchSet(const KeyStore& store, const PatchSet& set, MissingEntry missing) {
    PatchSetReport patch;
    patch.missing = missing;
    std::uint16_t number = 0;
    // The store hands out unsigned 16-bit numbers and the report keeps them signed: 65535 becomes
    // -1 and 40000 becomes -25536.
    if (store.getInteger(keyNrFiles, number)) patch.variantCount = static_cast<std::int16_t>(number);
    if (store.getInteger(keyLength, number)) patch.blockLength = static_cast<std::int16_t>(number);
    std::string text;
    if (store.getString(keyDestMask, text)) patch.destMask = text;
    if (store.getBoolean(keyMultiInst, number)) patch.multiInstance = number != 0;
    // The variants that the run fetches once NR_FILES is usable.
    if (missing.key != keyNrFiles) {
        for (int n = 0; n < set.variantCount; ++n) {
            VariantReport variant;
            if (store.getString(keyDesig(n), text)) variant.designation = text;
            if (store.getString(keyFile(n), text)) variant.templateFile = text;
            patch.variants.push_back(variant);
        }
    }
    if (store.getString(keyRfile, text)) patch.maskFile = text;
    return patch;
}

// The run's own stop, as the report tells it.
RunOutcome outcomeOf(const Report& report, const RunEnd& stop) {
    RunOutcome run;
    run.exitCode = exitStatus(stop.code);
    switch (stop.code) {
    case ExitCode::Completed:
        return run;
    case ExitCode::PatchFileNotFound:
        run.stop = RunOutcome::RunEnd::PatchNotFound;
        break;
    case ExitCode::MissingEntry:
        run.stop = RunOutcome::RunEnd::ParseError;
        break;
    default:
        run.stop = RunOutcome::RunEnd::FileError;
        break;
    }
    run.message = withoutLineBreaks(stop.message);
    // A key of zero or more means that the stop concerns an entry of the patch file, and only then
    // is there a line to look up. The report must already hold what the reader found.
    run.patchFiles = stop.key >= 0;
    if (stop.key >= 0) run.line = lineBehind(report, stop.key);
    return run;
}

}  // namespace

Report checkPatch(const std::string& patchPath, const std::vector<std::string>& targets,
                  const CheckOptions& options) {
    Report report;
    report.patchPath = patchPath;
    report.options = options;
    KeyStore store(patchKeyTable);
    // Findings take their key names from this copy, so it is filled before the first addFindings.
    report.keyNames = store.keyNames;

    report.opened = summarizeItems(store, patchPath, report.reader);
    report.utf16 = report.opened && savedAsUtf16(patchPath);
    if (!report.opened) {
        report.run = outcomeOf(report, patchFileNotFound(patchPath));
        report.cause = openCause(patchPath);
        addFindings(report);
        return report;
    }

    PatchSet set;
    TargetSelection selection;
    MissingEntry missing = fetchPatchSet(store, set, selection);
    report.patchSet = describePatchSet(store, set, missing);
    // A negative key means that nothing is missing; zero already counts as a key.
    if (missing.key >= 0) {
        // The run stops at the same key before it looks at any file.
        std::vector<TargetReport> none;
        report.run = outcomeOf(report, scanTargets(store, {}, true, none));
        addFindings(report);
        return report;
    }

    report.files = checkPatchFiles(set, selection);
    report.targetsFromArguments = !targets.empty();
    std::vector<TargetPath> given;
    for (const std::string& path : targets) given.push_back(givenTargetPath(path));
    // Targets given by the caller replace the DEST_MASK matches entirely; the two lists are not
    // merged. Without showBytes the budget for block bytes is 0.
    const RunEnd stop = scanTargets(store, report.targetsFromArguments ? given : report.files.matches,
                                  report.targetsFromArguments, report.targets,
                                  options.showBytes ? blockBytesBudget : 0, &report.bytesCut);
    report.run = outcomeOf(report, stop);
    // One template that is not Loaded, or a mask that is unopened or partly read, makes this
    // false. If the scan then had no targets and did not stop, atFirstTarget records that the
    // trouble would only show once there is a target.
    bool loaded = report.files.mask.opened && !report.files.mask.readFailed;
    for (const TemplateCheck& check : report.files.templates) loaded = loaded && check.load == TemplateLoad::Loaded;
    report.run.atFirstTarget = !stop.stopped() && report.targets.empty() && !loaded;
    addFindings(report);
    return report;
}

}  // namespace vpatcher
