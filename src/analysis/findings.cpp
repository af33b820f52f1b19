/*
 * Words the contents of a filled Report as findings and hands them out. addFindings goes from the
 * patch file to the patch set, the files and the targets, and returns early where a stage leaves
 * nothing to build on; its findings are stored in the report. visitFindings reads the patch file
 * again, passes the entries' findings on without storing them, and then passes on the stored ones.
 * itemBehind and lineBehind supply the line that a finding about a key points to. checkStatus
 * judges by the tally, so the findings must have been counted before it is called.
 */
#include "analysis/findings.h"

#include "analysis/entry_findings.h"
#include "analysis/enum_words.h"
#include "analysis/reader_items.h"
#include "analysis/shown_text.h"
#include "ini/ini_reader.h"
#include "patch/patch_set.h"
#include "platform/path.h"
#include "platform/wildcard.h"

namespace vpatcher {

namespace {

const std::string& keyName(const Report& report, std::int16_t key) { return findingKeyName(report, key); }

using Optional = std::optional<std::string>;

void add(Report& report, Severity severity, std::size_t line, FindingCode code, Optional key, std::string message,
         Optional file = std::nullopt) {
    addFinding(report.findings, severity, line, code, std::move(key), std::move(message), std::move(file));
}

// The variant is used as an index into patchSet.variants without a test, so callers must pass one
// that the patch set describes.
std::string variantName(const Report& report, std::int16_t variant) {
    std::string name = "variant " + variantLetter(variant);
    const VariantReport& described = report.patchSet.variants[static_cast<std::size_t>(variant)];
    if (described.designation) name += " (" + quoted(*described.designation) + ")";
    return name;
}

// Why a key has no usable value, in the author's terms.
std::string missingReason(const Report& report) {
    const MissingEntry& missing = report.patchSet.missing;
    const std::string& key = keyName(report, missing.key);
    if (missing.outOfRange) {
        // Every key but keyNrFiles is taken for the block length here, and the optional chosen is
        // dereferenced, so it must hold the offending value. A block length of 0 gives "is 0,
        // outside 1.." and the maximum, whereas 0 is within range for the number of variants.
        bool count = missing.key == keyNrFiles;
        int value = count ? *report.patchSet.variantCount : *report.patchSet.blockLength;
        return key + " is " + std::to_string(value) + ", outside " + (count ? "0" : "1") + ".." +
               std::to_string(count ? maxVariantCount : maxBlockLength);
    }
    const KeySummary& summary = report.reader.keys[static_cast<std::size_t>(missing.key)];
    // Must come before the look at near items: itemBehind returns a rejected entry as an Entry
    // too, and the switch below would then call its key unknown.
    if (summary.rejectedLine)
        return "the value of " + key + " on line " + std::to_string(summary.rejectedLine) + " does not convert (" +
               faultText(summary.rejectedFault) + ")";
    std::string reason = "no entry sets " + key;
    const std::optional<ItemBehind> near = itemBehind(report, missing.key);
    if (!near) return reason;
    const std::string line = std::to_string(near->line);
    switch (near->kind) {
    case ReaderItem::Kind::Entry:
        return reason + " (line " + line + " sets the unknown key " + quoted(near->key) + ")";
    case ReaderItem::Kind::VoidEntry:
        return reason + " (the entry on line " + line + " is void)";
    case ReaderItem::Kind::SkippedLine:
        return reason + " (line " + line + " holds it, but is skipped)";
    }
    return reason;
}

void patchSetFindings(Report& report) {
    // Counts stored values only, so a title that stands in a void entry or a skipped line still
    // leads to this note.
    if (report.reader.keys[static_cast<std::size_t>(keyTitle)].stores == 0)
        add(report, Severity::Note, 0, FindingCode::NoTitle, keyName(report, keyTitle),
            "no TITLE: the run shows an empty title line");
    // The missing entry is looked at only after a ParseError. The line is the one the run stopped
    // with, not the one lineBehind would give.
    if (report.run.stop == RunOutcome::RunEnd::ParseError)
        add(report, Severity::Error, report.run.line,
            report.patchSet.missing.outOfRange ? FindingCode::OutOfRange : FindingCode::MissingEntry,
            keyName(report, report.patchSet.missing.key),
            missingReason(report) + ": the run stops with \"" + report.run.message + "\"");
}

// A template or mask that the run cannot use is an error wherever the check
// runs: without a target here, the run stops at the first target found
// where the patch is applied.
std::string unlessTargets(const Report& report) { return report.targets.empty() ? " (once a target is found)" : ""; }

// The position in files.templates is the variant number, so n selects the variant's name, its file
// key and its line alike. A template gets at most one finding, since the load outcomes exclude
// each other.
void templateFindings(Report& report) {
    const FilesReport& files = report.files;
    const Severity fault = Severity::Error;
    // The local string hides the function of the same name, hence the qualified call.
    const std::string unlessTargets = vpatcher::unlessTargets(report);
    const std::int16_t length = *report.patchSet.blockLength;
    for (std::size_t n = 0; n < files.templates.size(); ++n) {
        const TemplateCheck& check = files.templates[n];
        std::int16_t variant = static_cast<std::int16_t>(n);
        std::size_t line = lineBehind(report, keyFile(static_cast<int>(n)));
        const std::string& key = keyName(report, keyFile(static_cast<int>(n)));
        if (check.load == TemplateLoad::CannotOpen)
            add(report, fault, line, FindingCode::TemplateOpen, key,
                "the template of " + variantName(report, variant) + ", " + quoted(check.name) +
                    ", cannot be opened" + causeAside(check.cause) + ": the run stops" + unlessTargets + " with \"" +
                    openFailureMessage(check.name, "input") + "\"",
                check.name);
        else if (check.load == TemplateLoad::WrongLength)
            add(report, fault, line, FindingCode::TemplateLength, key,
                "the template of " + variantName(report, variant) + ", " + quoted(check.name) + ", holds " +
                    std::to_string(check.size.value_or(0)) + " bytes, not LENGTH " + std::to_string(length) +
                    ": the run stops" + unlessTargets + " with \"" + lengthMismatchMessage(check.name, length) +
                    "\"",
                check.name);
        else if (check.load == TemplateLoad::CannotRead)
            add(report, fault, line, FindingCode::TemplateRead, key,
                "the template of " + variantName(report, variant) + ", " + quoted(check.name) +
                    ", cannot be read: the run stops" + unlessTargets + " with \"" + readFailureMessage(check.name) +
                    "\"",
                check.name);
    }
}

// A mask that cannot be opened or read gets that one error and no remark on its contents. Unlike a
// template, a mask of another length than LENGTH is no error.
void maskFindings(Report& report) {
    const Severity fault = Severity::Error;
    const std::string unlessTargets = vpatcher::unlessTargets(report);
    const std::int16_t length = *report.patchSet.blockLength;
    const MaskCheck& mask = report.files.mask;
    std::size_t maskLine = lineBehind(report, keyRfile);
    const std::string& maskKey = keyName(report, keyRfile);
    if (!mask.opened) {
        add(report, fault, maskLine, FindingCode::MaskOpen, maskKey,
            "the mask file " + quoted(mask.name) + " cannot be opened" + causeAside(mask.cause) + ": the run stops" +
                unlessTargets + " with \"" +
                openFailureMessage(mask.name, "input") + "\"",
            mask.name);
    } else if (mask.readFailed) {
        add(report, fault, maskLine, FindingCode::MaskRead, maskKey,
            "the mask file " + quoted(mask.name) + " cannot be read: the run stops" + unlessTargets + " with \"" +
                readFailureMessage(mask.name) + "\"",
            mask.name);
    } else {
        // With LENGTH 16 and a mask file of 10 bytes, the text names positions 10 to 15 as fixed;
        // an empty file makes it 0 to 15.
        if (mask.size < length)
            add(report, Severity::Warning, maskLine, FindingCode::MaskShort, maskKey,
                "the mask file " + quoted(mask.name) + " holds " + std::to_string(mask.size) +
                    " bytes, fewer than LENGTH " + std::to_string(length) + ": positions " +
                    std::to_string(mask.size) + " to " + std::to_string(length - 1) + " are fixed positions",
                mask.name);
        else if (mask.size > length)
            add(report, Severity::Note, maskLine, FindingCode::MaskLong, maskKey,
                "the mask file " + quoted(mask.name) + " holds " + std::to_string(mask.size) +
                    " bytes: only the first " + std::to_string(length) + " are used",
                mask.name);
        // Tested apart from the size, so a mask file longer than LENGTH can get this warning as
        // well as the note above.
        if (mask.variablePositions == length)
            add(report, Severity::Warning, maskLine, FindingCode::MaskAllVariable, maskKey,
                "every position of the mask is variable: each template matches wherever LENGTH bytes remain",
                mask.name);
    }
}

// Gives at most one finding. The order of the cases matters: an unreadable folder may be the sole
// reason for an empty match list, so it is ruled out before emptiness is taken to mean anything.
void destMaskFindings(Report& report) {
    const FilesReport& files = report.files;
    if (files.unreadableFolder) {
        // Not "no files": nothing is known of what the folder holds.
        const FolderFailure& failure = *files.unreadableFolder;
        // The failure message is quoted up to its first line break; without one, find returns npos
        // and substr keeps the whole text.
        add(report, Severity::Error, lineBehind(report, keyDestMask), FindingCode::FolderUnreadable,
            keyName(report, keyDestMask),
            "the folder " + quoted(failure.folder) + " of DEST_MASK cannot be read: the run stops with \"" +
                failure.message.substr(0, failure.message.find('\n')) + "\" before any target",
            failure.folder);
        return;
    }
    const std::string& destMask = *report.patchSet.destMask;
    // A view into the string held by the report, so nothing is copied and it stays valid
    // throughout this function.
    const std::string_view folder = std::string_view(destMask).substr(0, directoryPartLength(destMask));
    // Comes before the plain case of no match, and is an error even when targets were given as
    // arguments, since no change in the folders could make such a mask match.
    if (files.matches.empty() && hasWildcard(folder)) {
        // The run reads wildcards in the last part only: such a mask never
        // matches, wherever the patch is applied.
        add(report, Severity::Error, lineBehind(report, keyDestMask), FindingCode::DestMaskFolderWildcard,
            keyName(report, keyDestMask),
            "DEST_MASK " + quoted(destMask) + " has a wildcard in its folder part " + quoted(folder) +
                ": wildcards are read in the last part only, so it matches no file");
    } else if (files.matches.empty()) {
        std::size_t line = lineBehind(report, keyDestMask);
        const std::string& key = keyName(report, keyDestMask);
        // Given targets are searched whatever DEST_MASK matches, so this stays a note even when
        // targetsRequired is set.
        if (report.targetsFromArguments)
            add(report, Severity::Note, line, FindingCode::DestMaskNoMatch, key,
                "DEST_MASK " + quoted(*report.patchSet.destMask) + " matches no file now; the targets given are searched");
        else
            // Where the check runs need not be where the patch is applied:
            // no match here is worth a note, unless targets are required.
            add(report, report.options.targetsRequired ? Severity::Error : Severity::Note, line,
                FindingCode::DestMaskNoMatch, key,
                "DEST_MASK " + quoted(*report.patchSet.destMask) +
                    " matches no file now: the run says so and ends without searching anything");
    }
}

void fileFindings(Report& report) {
    const FilesReport& files = report.files;
    templateFindings(report);
    maskFindings(report);
    // The finding is attached to the later variant of the pair, with its key, line and file,
    // because that is the one which never gets reported.
    for (const ShadowedVariant& pair : files.shadowed)
        add(report, Severity::Warning, lineBehind(report, keyFile(pair.second)), FindingCode::NeverReported,
            keyName(report, keyFile(pair.second)),
            variantName(report, pair.second) + " equals " + variantName(report, pair.first) +
                " at every fixed position: the run reports variant " + variantLetter(pair.first) +
                " wherever either stands, never variant " + variantLetter(pair.second),
            files.templates[static_cast<std::size_t>(pair.second)].name);
    destMaskFindings(report);
}

// How much is said depends on how far the run came: a target that does not open gets that single
// error, one that was not scanned gets at most the rollback error, and only a scanned one is
// judged by its instances.
void targetFindings(Report& report) {
    for (const TargetReport& target : report.targets) {
        if (!target.opened) {
            add(report, Severity::Error, 0, FindingCode::TargetOpen, std::nullopt,
                "the target " + quoted(target.path) + " cannot be opened" + causeAside(target.cause) +
                    ": the run stops with \"" +
                    openFailureMessage(target.path, "input") + "\"",
                target.path);
            continue;
        }
        if (target.rollback)
            add(report, Severity::Error, 0, FindingCode::RollbackPending, std::nullopt,
                "an installation into " + quoted(target.path) + " was interrupted: its rollback record " +
                    quoted(*target.rollback) +
                    " waits, and the run puts the old bytes back before it searches (or stops, where the block "
                    "is neither old nor new)",
                target.path);
        // Without this, a target that the run never reached would be reported as holding no
        // instance, because its list is empty too.
        if (!target.scanned) continue;
        if (target.readFailed)
            add(report, Severity::Error, 0, FindingCode::TargetRead, std::nullopt,
                "a read of the target " + quoted(target.path) + " fails: the run stops with \"" +
                    readFailureMessage(target.shown) + "\"",
                target.path);
        // Counted even after a failed read: the instances found before the failure are still
        // listed in the report.
        std::size_t unreported = 0;
        for (const InstanceReport& instance : target.instances)
            if (!instance.reported) ++unreported;
        // An empty list after a failed read proves nothing about the rest of the target, so the
        // note requires that no read failed.
        if (target.instances.empty() && !target.readFailed)
            add(report, Severity::Note, 0, FindingCode::NoInstance, std::nullopt,
                "no instance in " + quoted(target.path) + ": the run says \"Template not found in " + target.path +
                    "\"",
                target.path);
        // Three instances of which the first is reported give "2 further instances", or "2 or more
        // further instances" when the listing was cut; a single one drops the plural s.
        if (unreported > 0)
            add(report, Severity::Warning, lineBehind(report, keyMultiInst), FindingCode::UnreportedInstances,
                keyName(report, keyMultiInst),
                std::to_string(unreported) + (target.moreInstances ? " or more" : "") + " further instance" +
                    (unreported == 1 ? "" : "s") + " in " + quoted(target.path) +
                    " not reported: MULTI_INST is off, so the run reports only the first",
                target.path);
        if (target.moreInstances)
            add(report, Severity::Note, 0, FindingCode::ListingCut, std::nullopt,
                "the listing of " + quoted(target.path) + " stops after " + std::to_string(target.instances.size()) +
                    " instances",
                target.path);
    }
    // One note for the whole report, since the byte budget is shared by the targets. The shift by
    // 20 turns bytes into MiB: 67108864 would show as 64.
    if (report.bytesCut)
        add(report, Severity::Note, 0, FindingCode::BytesCut, std::nullopt,
            "the bytes of some instances are not shown: --show-bytes keeps " + std::to_string(blockBytesBudget >> 20) +
                " MiB of found blocks at most");
}

}  // namespace

std::optional<ItemBehind> itemBehind(const Report& report, std::int16_t key) {
    const KeySummary& summary = report.reader.keys[static_cast<std::size_t>(key)];
    if (summary.lastEntry) return ItemBehind{summary.lastEntry, ReaderItem::Kind::Entry, keyName(report, key)};
    if (summary.nearLine) return ItemBehind{summary.nearLine, ReaderItem::Kind::Entry, summary.nearKey};
    if (summary.holdingLine) return ItemBehind{summary.holdingLine, summary.holdingKind, ""};
    return std::nullopt;
}

// The 0 for no item is passed straight to add, where it means a finding without a line.
std::size_t lineBehind(const Report& report, std::int16_t key) {
    const std::optional<ItemBehind> item = itemBehind(report, key);
    return item ? item->line : 0;
}

void addFindings(Report& report) {
    // The later stages describe entries, files and targets, which presuppose a patch file that
    // opened, so its failure is the only finding.
    if (!report.opened) {
        add(report, Severity::Error, 0, FindingCode::PatchOpen, std::nullopt,
            "the patch file cannot be opened" + causeAside(report.cause) + ": the run stops with \"" +
                report.run.message + "\"");
        return;
    }
    // There is no return here: the patch set findings still follow and tell how the run stops on
    // what it read.
    if (report.utf16)
        add(report, Severity::Error, 0, FindingCode::PatchUtf16, std::nullopt,
            "the patch file is saved as UTF-16: save it as ANSI or UTF-8");
    patchSetFindings(report);
    // fileFindings dereferences the block length and DEST_MASK without a test, so it must not be
    // reached when the files were not checked.
    if (!report.files.checked) return;
    fileFindings(report);
    targetFindings(report);
}

bool visitFindings(const Report& report, bool changed, const std::function<void(const Finding&)>& visit) {
    if (report.opened) {
        EarlierItems earlier;
        // One slot for each key name, all 0 at the start. The object lives outside the callback
        // because itemFindings gets it with every item and it has to carry over from one to the
        // next.
        earlier.valueLines.assign(report.keyNames.size(), 0);
        std::vector<Finding> found;
        // Findings go to visit while the file is still being read, so a change is known only after
        // they were handed out; the error below can therefore only follow them.
        bool alike = visitItems(report, [&](const ReaderItem& item) {
            found.clear();
            itemFindings(report, item, earlier, found);
            for (const Finding& finding : found) visit(finding);
        });
        // A change seen in an earlier reading is kept even if this reading matches. For a patch
        // file that did not open, the caller's value is returned as it came.
        changed = changed || !alike;
        if (changed)
            visit({Severity::Error, 0,
                   "the patch file changed while it was read: the entries and findings shown may not be what the "
                   "run reads; check it again",
                   FindingCode::PatchChanged, std::nullopt, std::nullopt});
    }
    for (const Finding& finding : report.findings) visit(finding);
    return changed;
}

void FindingTally::count(const Finding& finding) {
    switch (finding.severity) {
    case Severity::Note:
        ++notes;
        break;
    case Severity::Warning:
        ++warnings;
        break;
    case Severity::Error:
        ++errors;
        break;
    }
}

// A run that stops gives 1 even with an empty tally. One warning alone gives 1 with strict and 0
// without it, and notes never count.
int checkStatus(const Report& report, const FindingTally& tally, bool strict) {
    const bool fails = report.run.stop != RunOutcome::RunEnd::None || tally.errors > 0 || (strict && tally.warnings > 0);
    return fails ? 1 : 0;
}

}  // namespace vpatcher
