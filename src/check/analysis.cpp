/*
 * Builds the whole report on one patch file, in the order a run would meet its problems. The patch
 * file is read into a key store, the patch set is fetched from it, then the patch's files are
 * checked and the targets scanned. An unopened file or a missing entry ends the work early, with
 * the report filled as far as it got. Each way out sets the run's outcome first and then adds the
 * findings, which are derived from the report itself.
 */
#include "check/analysis.h"

#include "check/file_checks.h"
#include "check/findings.h"
#include "check/reader_log.h"
#include "ini/key_store.h"

namespace {

// The getters share number and text as scratch space, so a value is copied into the report only
// when its getter succeeds; otherwise the optional stays empty.
PatchSetReport describePatchSet(const KeyStore& store, const PatchSet& set, MissingEntry missing) {
    PatchSetReport patch;
    patch.missing = missing;
    std::uint16_t number = 0;
    // The store delivers 16 unsigned bits and the report keeps them as signed, so 65535 is
    // reported as -1.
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

// Starts from a file error with exit code 2 and returns at the first file that fails; getting past
// every check discards that provisional result.
RunOutcome fileOutcome(const Report& report) {
    RunOutcome run;
    if (report.targets.empty()) return run;  // the hint, exit code 0
    run.stop = RunOutcome::Stop::FileError;
    run.exitCode = 2;
    // Each instance search loads the templates, then the mask, then opens the target.
    for (std::size_t n = 0; n < report.files.templates.size(); ++n) {
        const TemplateCheck& check = report.files.templates[n];
        if (check.load == TemplateLoad::Loaded) continue;
        // The length message dereferences blockLength, which relies on checkPatch calling this
        // only after no entry was found missing.
        run.message = check.load == TemplateLoad::CannotOpen   ? openFailureMessage(check.name, "input")
                      : check.load == TemplateLoad::CannotRead ? readFailureMessage(check.name)
                                                               : lengthMismatchMessage(check.name, *report.patchSet.blockLength);
        run.line = lineBehind(report, keyFile(static_cast<int>(n)));
        return run;
    }
    if (!report.files.mask.opened || report.files.mask.readFailed) {
        run.message = report.files.mask.opened ? readFailureMessage(report.files.mask.name)
                                               : openFailureMessage(report.files.mask.name, "input");
        run.line = lineBehind(report, keyRfile);
        return run;
    }
    // Targets are tried in listed order, so the first one that did not open or failed while being
    // read supplies the message.
    for (const TargetReport& target : report.targets) {
        if (target.opened && !target.readFailed) continue;
        run.message = target.opened ? readFailureMessage(target.shown) : openFailureMessage(target.shown, "input");
        return run;
    }
    return RunOutcome{};
}

}  // namespace

Report checkPatch(const std::string& patchPath, const std::vector<std::string>& targets) {
    Report report;
    report.patchPath = patchPath;
    KeyStore store(patchKeyTable);
    report.keyNames = store.keyNames;

    report.opened = summarizeRecords(store, patchPath, report.reader);
    if (!report.opened) {
        report.run.stop = RunOutcome::Stop::PatchNotFound;
        report.run.exitCode = 5;
        report.run.message = "ERROR: file " + patchPath + "not found";
        report.cause = openCause(patchPath);
        addFindings(report);
        return report;
    }

    PatchSet set;
    TargetSelection selection;
    MissingEntry missing = fetchPatchSet(store, set, selection);
    // Described before the missing entry is acted on, so that a report that stops here still shows
    // the values that could be read.
    report.patchSet = describePatchSet(store, set, missing);
    // A negative key means that nothing is missing.
    if (missing.key >= 0) {
        report.run.stop = RunOutcome::Stop::ParseError;
        report.run.exitCode = 9;
        report.run.message = missingEntryMessage(store, missing.key);
        report.run.line = lineBehind(report, missing.key);
        addFindings(report);
        return report;
    }

    report.files = checkPatchFiles(set, selection);
    // One unusable template or mask is enough to make this false; scanTargets is told, since a
    // search needs all of them loaded.
    bool usable = report.files.mask.opened && !report.files.mask.readFailed;
    for (const TemplateCheck& check : report.files.templates) usable = usable && check.load == TemplateLoad::Loaded;
    report.targetsFromArguments = !targets.empty();
    std::vector<TargetPath> given;
    for (const std::string& path : targets) given.push_back(givenTargetPath(path));
    report.targets = scanTargets(set, selection, report.targetsFromArguments ? given : report.files.matches, usable);
    // Needs both report.files and report.targets, so it has to follow the scan.
    report.run = fileOutcome(report);
    addFindings(report);
    return report;
}
