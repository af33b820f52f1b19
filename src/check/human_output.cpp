// The report as text for people: the entries as read, the patch set, the
// files, the instances, the findings and the verdict; after several patch
// files, a summary with one line for each.
#include "check/report_printer.h"

#include "analysis/enum_words.h"
#include "analysis/findings.h"
#include "analysis/shown_text.h"
#include "check/bytes_view.h"
#include "analysis/reader_items.h"
#include "patch/ordinal.h"
#include "patch/run_end.h"

#include <algorithm>

#include <memory>

namespace vpatcher {

namespace {

// Words a stored value by its type tag. A byte list is written in decimal from its second payload
// byte on, so a payload of three bytes whose last two are 3 and 7 gives "bytes {3,7}", and a
// payload of one byte or none gives "bytes {}".
std::string typedValue(const KeyValue& value) {
    switch (value.tag) {
    case ValueType::String:
        return quoted(value.payload);
    case ValueType::Boolean:
        return value.number ? "yes" : "no";
    case ValueType::Integer:
        // Narrowed to a signed 16-bit number before printing: low bits 0xFFFF come out as -1.
        return std::to_string(static_cast<std::int16_t>(value.number));
    case ValueType::ByteList: {
        std::string bytes;
        for (std::size_t i = 1; i < value.payload.size(); ++i) {
            if (i > 1) bytes += ',';
            // Plain char may be signed, in which case byte 200 would print as -56 without the
            // cast.
            bytes += std::to_string(static_cast<unsigned char>(value.payload[i]));
        }
        return "bytes {" + bytes + "}";
    }
    }
    return "";
}

// Puts the entry back together from its key and value. The closing bracket is added only when the
// entry really ended with one, so an unclosed entry is shown unclosed. The text stands outside
// quotes, hence its own quotes stay unescaped.
std::string entryText(const ReaderItem& item) {
    std::string text = "[" + item.key + "=" + item.value;
    if (item.end == EntryEnd::Bracket) text += "]";
    return shown(text, 80, false);
}

std::string fateText(const Report& report, const ReaderItem& item) {
    // A negative key number means no known key and must not index keyNames; only the NotConverted
    // case uses the name.
    const std::string key = item.keyNumber >= 0 ? report.keyNames[static_cast<std::size_t>(item.keyNumber)] : "";
    switch (item.fate) {
    case ReaderItem::Fate::Stored: {
        std::string text = "stored: " + typedValue(item.stored);
        // Both remarks can follow one value, as it may be out of range and also belong to a
        // variant beyond NR_FILES.
        if (item.outOfRange) text += ", which the run cannot use (out of range)";
        if (item.unused) text += ", not used (beyond NR_FILES)";
        return text;
    }
    case ReaderItem::Fate::Overridden:
        return "stored: " + typedValue(item.stored) + ", overridden on line " + std::to_string(item.overriddenBy);
    case ReaderItem::Fate::UnknownKey:
        return "ignored: unknown key " + quoted(item.key) +
               (item.nearestKey.empty() ? "" : " (nearest known key " + item.nearestKey + ")");
    case ReaderItem::Fate::NotConverted:
        return "ignored: the value does not convert for " + key + " (" + faultText(item.fault) + ")";
    }
    // Reached only by a fate outside the cases above; without a default label, compilers can warn
    // when a new enumerator is not handled.
    return "";
}

// One item of the entries, as its lines.
std::string entryLines(const Report& report, const ReaderItem& item) {
    const std::string head = "  line " + std::to_string(item.line) + ": ";
    const std::string indent(head.size(), ' ');
    switch (item.kind) {
    case ReaderItem::Kind::Entry:
        return head + entryText(item) + "\n" + indent + fateText(report, item) + "\n";
    case ReaderItem::Kind::VoidEntry:
        return head + shown(item.text, 80, false) + "\n" + indent + "void: " + voidText(item.voidReason) + "\n";
    case ReaderItem::Kind::SkippedLine:
        return head + shown(item.text, 80, false) + "\n" + indent + "skipped: the line does not begin with \"[\"\n";
    }
    return "";
}

// Calls show only when there is a value, so the callers' lambdas never have to deal with a missing
// one.
template <typename T, typename Show>
std::string optionalText(const std::optional<T>& value, Show show) {
    return value ? show(*value) : std::string("(no usable value)");
}

void patchSetSection(const Report& report, std::string& out) {
    const PatchSetReport& patch = report.patchSet;
    auto number = [](std::int16_t n) { return std::to_string(n); };
    auto text = [](const std::string& t) { return quoted(t); };
    out += "\nPatch set\n";
    out += "  NR_FILES    " + optionalText(patch.variantCount, number) + "\n";
    out += "  LENGTH      " + optionalText(patch.blockLength, number) + "\n";
    out += "  DEST_MASK   " + optionalText(patch.destMask, text) + "\n";
    out += "  MULTI_INST  " + optionalText(patch.multiInstance, [](bool on) { return std::string(on ? "yes" : "no"); }) + "\n";
    for (std::size_t n = 0; n < patch.variants.size(); ++n) {
        const VariantReport& variant = patch.variants[n];
        out += "  variant " + variantLetter(static_cast<std::int16_t>(n)) + "   " +
               optionalText(variant.designation, text) + ", template " + optionalText(variant.templateFile, text) +
               "\n";
    }
    out += "  RFILE       " + optionalText(patch.maskFile, text) + "\n";
    // A negative key means that no key is missing. Otherwise the number indexes keyNames, and the
    // message quoted is the run's own.
    if (patch.missing.key >= 0)
        out += "  The run stops at " + report.keyNames[static_cast<std::size_t>(patch.missing.key)] + ": \"" +
               report.run.message + "\"\n";
}

void filesSection(const Report& report, std::string& out) {
    const FilesReport& files = report.files;
    // Dereferenced without a test: the section may be written only for a patch set with a usable
    // LENGTH. The printer calls it solely behind listed().
    const std::int16_t length = *report.patchSet.blockLength;
    out += "\nFiles\n";
    for (std::size_t n = 0; n < files.templates.size(); ++n) {
        const TemplateCheck& check = files.templates[n];
        out += "  template " + variantLetter(static_cast<std::int16_t>(n)) + "  " + quoted(check.name) + ": ";
        if (check.load == TemplateLoad::CannotOpen)
            out += "cannot be opened" + causeAside(check.cause) + "\n";
        else if (check.load == TemplateLoad::CannotRead)
            out += "cannot be read\n";
        else
            out += std::to_string(check.size.value_or(0)) + " bytes" +
                   (check.load == TemplateLoad::Loaded ? "" : ", not " + std::to_string(length)) + "\n";
    }
    out += "  mask        " + quoted(files.mask.name) + ": ";
    if (!files.mask.opened)
        out += "cannot be opened" + causeAside(files.mask.cause) + "\n";
    else if (files.mask.readFailed)
        out += "cannot be read\n";
    else
        out += std::to_string(files.mask.size) + " bytes, " + std::to_string(files.mask.variablePositions) + " of " +
               std::to_string(length) + " positions variable\n";
    for (const ShadowedVariant& pair : files.shadowed)
        out += "  variant " + variantLetter(pair.second) + " can never be reported: it equals variant " +
               variantLetter(pair.first) + " at every fixed position\n";
    // Tested before the empty list, since a folder that cannot be read would otherwise be reported
    // as a mask that matches nothing.
    if (files.unreadableFolder) {
        out += "  DEST_MASK's folder " + quoted(files.unreadableFolder->folder) + " cannot be read now\n";
    } else if (files.matches.empty()) {
        out += "  DEST_MASK matches no file now\n";
    } else {
        out += "  DEST_MASK matches " + std::to_string(files.matches.size()) +
               (files.matches.size() == 1 ? " file" : " files") + " now, taken in this order:\n";
        for (const TargetPath& target : files.matches) out += "    " + shown(target.path, 200, false) + "\n";
    }
}

// Adds a plain "s" for any count but 1, zero included ("0 errors"), so it suits only words with a
// regular plural.
std::string plural(std::size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string tallyText(const FindingTally& tally) {
    return plural(tally.errors, "error") + ", " + plural(tally.warnings, "warning") + ", " + plural(tally.notes, "note");
}

// The verdict of the run and the check's count, after the findings.
std::string verdictLines(const Report& report, const PatchResult& result, bool strict) {
    std::string out = "\nVerdict: ";
    // This case comes first because it takes its exit code from FileError rather than from
    // report.run; the branches below rely on the run's recorded stop, code and message.
    if (report.run.atFirstTarget)
        out += "the run would stop with exit code " + std::to_string(exitStatus(ExitCode::FileError)) +
               " at the first target (none here)\n";
    else if (report.run.stop == RunOutcome::RunEnd::None)
        out += "the run would proceed (exit code 0)\n";
    else
        out += "the run would stop with exit code " + std::to_string(report.run.exitCode) + ": " + report.run.message +
               "\n";
    // Two separate results: the lines above give the exit code the patching run would have, this
    // one the status of the check itself, which can fail on findings although the run would
    // proceed.
    return out + "Check" + (strict ? " (--strict)" : "") + ": " + tallyText(result.tally) + "; exit status " +
           std::to_string(result.status) + "\n";
}

// The text for people: the sections of what was checked, those of the
// patch files and targets only when the patch set got as far as them.
class HumanPrinter final : public ReportPrinter {
public:
    // The handlers append to out_ in call order. Those called once per entry, instance or finding
    // also pass it to writeOut, so that a long report need not be gathered whole before output
    // starts.
    explicit HumanPrinter(const OutputOptions& options) : options_(options) {}

    // Kept until endReports, which writes a summary only for two or more patches.
    void beginReports(std::size_t patches) override { patches_ = patches; }

    void beginPatch(const Report& report) override {
        // Separates reports with a blank line; the first one gets none before it.
        if (begun_++ > 0) out_ += "\n";
        out_ += "vpatch-check: " + report.patchPath + "\n";
    }

    void beginEntries(const Report& report) override {
        if (!report.opened) return;
        out_ += "\nEntries, in file order\n";
        // Decided from the reader's count, because the entries themselves arrive later, one
        // entry() call at a time.
        if (report.reader.items == 0) out_ += "  (none)\n";
    }

    void entry(const Report& report, const ReaderItem& item) override {
        out_ += entryLines(report, item);
        writeOut(out_);
    }

    void endEntries(const Report&) override {}

    void patchSet(const Report& report) override {
        if (report.opened) patchSetSection(report, out_);
    }

    void files(const Report& report) override {
        if (listed(report)) filesSection(report, out_);
    }

    void beginTargets(const Report& report) override {
        if (!listed(report)) return;
        out_ += std::string("\nInstances") + (report.targetsFromArguments ? " in the targets given" : "") +
                ", answering \"x\" to every menu\n";
        if (report.targets.empty()) out_ += "  (no target)\n";
    }

    void beginTarget(const Report& report, const TargetReport& target) override {
        if (!listed(report)) return;
        out_ += "  " + shown(target.path, 200, false) + "\n";
        // The order matters: a target that did not open was not scanned either, and its cause says
        // more. "no instance" is held back after a failed read, as the search did not get through
        // the file; endTarget then reports the failure.
        if (!target.opened)
            out_ += "    cannot be opened" + causeAside(target.cause) + "\n";
        else if (!target.scanned)
            out_ += report.run.patchFiles ? "    not searched: the patch files cannot be loaded\n"
                                          : "    not searched: the run stops before it\n";
        else if (target.instances.empty() && !target.readFailed)
            out_ += "    no instance\n";
    }

    void instance(const Report& report, const InstanceReport& instance) override {
        if (!listed(report)) return;
        out_ += "    " + variantTitle(report, instance.variant) + " at offset " + std::to_string(instance.offset) +
                " (" + std::to_string(instance.instance) + ordinalSuffix(instance.instance) + " instance)" +
                (instance.reported ? "" : ", not reported: MULTI_INST is off") + "\n";
        // The hex rows depend on a block having been kept. If none was, the remark appears only
        // when bytes were asked for and the instance is a reported one.
        if (instance.block)
            bytesView(report, *instance.block, instance.offset, out_);
        else if (report.options.showBytes && instance.reported)
            out_ += "      bytes not shown: --show-bytes keeps no more\n";
        writeOut(out_);
    }

    void endTarget(const Report& report, const TargetReport& target) override {
        // Targets not opened or not scanned already had their explanation in beginTarget.
        if (!listed(report) || !target.opened || !target.scanned) return;
        if (target.moreInstances) out_ += "    ... the listing stops here\n";
        if (target.readFailed) out_ += "    a read fails here: the search stops\n";
    }

    void endTargets(const Report&) override {}

    void beginFindings(const Report&) override {
        out_ += "\nFindings\n";
        // Reset for each patch, as one printer serves them all and endFindings must judge the
        // current patch alone.
        findings_ = 0;
    }

    void finding(const Report& report, const Finding& finding) override {
        ++findings_;
        out_ += "  " + report.patchPath;
        if (finding.line) {
            out_ += ':';
            out_ += std::to_string(finding.line);
        }
        out_ += std::string(": ") + severityText(finding.severity) + "[" + findingCodeName(finding.code) +
                "]: " + finding.message + "\n";
        writeOut(out_);
    }

    void endFindings(const Report&) override {
        if (findings_ == 0) out_ += "  (none)\n";
    }

    void endPatch(const Report& report, const PatchResult& result) override {
        out_ += verdictLines(report, result, options_.strict);
        // The second argument is true only here and at the end of the summary, where a finished
        // piece of output ends.
        writeOut(out_, true);
    }

    // After the reports of several patch files: one line for each.
    void endReports(const std::vector<PatchResult>& results, int worst) override {
        if (patches_ < 2) return;
        out_ += "\nSummary of " + std::to_string(results.size()) + " patch files\n";
        for (const PatchResult& result : results) {
            // Judged by status, not by the error count: with --strict a patch with "0 errors, 1
            // warning" is listed as failing.
            out_ += "  " + result.patch + ": " + (result.status == 0 ? "passes" : "fails") + " (" +
                    tallyText(result.tally) + ")\n";
            writeOut(out_);
        }
        out_ += "Exit status " + std::to_string(worst) + "\n";
        writeOut(out_, true);
    }

private:
    // The files and instances are listed once the patch set got to them.
    static bool listed(const Report& report) { return report.opened && report.files.checked; }

    OutputOptions options_;
    std::string out_;
    // patches_ is the number announced, begun_ the number started so far, and findings_ counts
    // within the current patch.
    std::size_t patches_ = 0;
    std::size_t begun_ = 0;
    std::size_t findings_ = 0;
};

}  // namespace

std::unique_ptr<ReportPrinter> humanPrinter(const OutputOptions& options) {
    return std::make_unique<HumanPrinter>(options);
}

}  // namespace vpatcher
