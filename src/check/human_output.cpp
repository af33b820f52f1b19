#include "check/human_output.h"

#include "analysis/enum_words.h"
#include "analysis/findings.h"
#include "analysis/shown_text.h"
#include "analysis/preview.h"
#include "analysis/reader_log.h"
#include "patch/ordinal.h"
#include "patch/stop.h"

#include <algorithm>

namespace vpatcher {

namespace {

constexpr std::size_t rowBytes = 16;
const char hexDigits[] = "0123456789abcdef";

std::string hexNumber(std::size_t value, int digits) {
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = hexDigits[value & 15];
    return text;
}

// Where the block stands in its target, for the offsets of its rows.
struct BlockPlace {
    std::int64_t offset = 0;
    std::size_t length = 0;
    std::string of(std::size_t position) const { return targetOffsetText(offset, length, position); }
};

// One row of a hex view: the position in the block and in the target, up to
// 16 bytes in hex and as printable ASCII; and below it, when any byte of the
// row is marked, the mark under each marked byte.
void hexRow(const Bytes& bytes, std::size_t start, const BlockPlace& place, const Bytes& marked, char mark,
            std::string& out) {
    const std::size_t end = std::min(bytes.size(), start + rowBytes);
    const std::size_t lineStart = out.size();
    out += "        +" + hexNumber(start, 4) + " " + place.of(start) + "  ";
    std::string marks(out.size() - lineStart, ' ');
    std::string ascii;
    bool anyMark = false;
    for (std::size_t i = start; i < start + rowBytes; ++i) {
        if (i == start + rowBytes / 2) {
            out += ' ';
            marks += ' ';
        }
        if (i >= end) {
            out += "   ";
            continue;
        }
        out += hexDigits[bytes[i] >> 4];
        out += hexDigits[bytes[i] & 15];
        out += ' ';
        const char shownMark = marked[i] ? mark : ' ';
        marks += shownMark;
        marks += shownMark;
        marks += ' ';
        anyMark = anyMark || marked[i] != 0;
        ascii += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
    }
    out += ' ';
    out += ascii;
    out += '\n';
    if (anyMark) {
        while (!marks.empty() && marks.back() == ' ') marks.pop_back();
        out += marks;
        out += '\n';
    }
}

std::string variantTitle(const Report& report, std::int16_t variant) {
    const VariantReport& described = report.patchSet.variants[static_cast<std::size_t>(variant)];
    return variantLetter(variant) + " " + quoted(described.designation.value_or(""));
}

// The block found, its variable positions marked, and what each variant
// would write there, its changed bytes marked: rows without a change are
// left out of those, so that a long block stays readable.
void bytesView(const Report& report, const Bytes& block, std::int64_t offset, std::string& out) {
    const BlockPlace place{offset, block.size()};
    Bytes variable(block.size(), 0);
    bool anyVariable = false;
    for (std::size_t position : variablePositions(report)) {
        if (position < block.size()) variable[position] = 1;
        anyVariable = true;
    }
    out += std::string("      found") + (anyVariable ? ", variable positions marked v:" : ", no variable position:") +
           "\n";
    for (std::size_t start = 0; start < block.size(); start += rowBytes) hexRow(block, start, place, variable, 'v', out);
    for (std::size_t n = 0; n < report.files.templates.size(); ++n) {
        const std::int16_t variant = static_cast<std::int16_t>(n);
        const std::optional<InstallPreview> preview = previewInstall(report, block, variant);
        if (!preview) continue;
        if (preview->changed.empty()) {
            out += "      " + variantTitle(report, variant) + " would write the block as found: nothing changes\n";
            continue;
        }
        out += "      " + variantTitle(report, variant) + " would write " + std::to_string(preview->changed.size()) +
               " changed byte" + (preview->changed.size() == 1 ? "" : "s") + ", marked ^:\n";
        Bytes changed(block.size(), 0);
        for (std::size_t position : preview->changed) changed[position] = 1;
        std::size_t unchangedFrom = 0;
        bool inUnchanged = false;
        auto closeUnchanged = [&](std::size_t end) {
            if (inUnchanged)
                out += "        +" + hexNumber(unchangedFrom, 4) + " to +" + hexNumber(end - 1, 4) + " (" +
                       place.of(unchangedFrom) + " to " + place.of(end - 1) + ") unchanged\n";
            inUnchanged = false;
        };
        for (std::size_t start = 0; start < block.size(); start += rowBytes) {
            const std::size_t end = std::min(block.size(), start + rowBytes);
            bool rowChanges = false;
            for (std::size_t i = start; i < end && !rowChanges; ++i) rowChanges = changed[i] != 0;
            if (!rowChanges) {
                if (!inUnchanged) unchangedFrom = start;
                inUnchanged = true;
                continue;
            }
            closeUnchanged(start);
            hexRow(preview->bytes, start, place, changed, '^', out);
        }
        closeUnchanged(block.size());
    }
}

std::string typedValue(const KeyValue& value) {
    switch (value.tag) {
    case ValueType::String:
        return quoted(value.payload);
    case ValueType::Boolean:
        return value.number ? "yes" : "no";
    case ValueType::Integer:
        return std::to_string(static_cast<std::int16_t>(value.number));
    case ValueType::ByteList: {
        std::string bytes;
        for (std::size_t i = 1; i < value.payload.size(); ++i) {
            if (i > 1) bytes += ',';
            bytes += std::to_string(static_cast<unsigned char>(value.payload[i]));
        }
        return "bytes {" + bytes + "}";
    }
    }
    return "";
}

std::string entryText(const ReaderRecord& record) {
    std::string text = "[" + record.key + "=" + record.value;
    if (record.end == EntryEnd::Bracket) text += "]";
    return shown(text, 80, false);
}

std::string fateText(const Report& report, const ReaderRecord& record) {
    const std::string key = record.keyNumber >= 0 ? report.keyNames[static_cast<std::size_t>(record.keyNumber)] : "";
    switch (record.fate) {
    case ReaderRecord::Fate::Stored: {
        std::string text = "stored: " + typedValue(record.stored);
        if (record.outOfRange) text += ", which the run cannot use (out of range)";
        if (record.unused) text += ", not used (beyond NR_FILES)";
        return text;
    }
    case ReaderRecord::Fate::Overridden:
        return "stored: " + typedValue(record.stored) + ", overridden on line " + std::to_string(record.overriddenBy);
    case ReaderRecord::Fate::UnknownKey:
        return "ignored: unknown key " + quoted(record.key) +
               (record.nearestKey.empty() ? "" : " (nearest known key " + record.nearestKey + ")");
    case ReaderRecord::Fate::NotConverted:
        return "ignored: the value does not convert for " + key + " (" + faultText(record.fault) + ")";
    }
    return "";
}

// False when the patch file no longer reads as it did.
bool entriesSection(const Report& report, std::string& out) {
    out += "\nEntries, in file order\n";
    if (report.reader.records == 0) out += "  (none)\n";
    return visitRecords(report, [&](const ReaderRecord& record) {
        std::string head = "  line " + std::to_string(record.line) + ": ";
        std::string indent(head.size(), ' ');
        switch (record.kind) {
        case ReaderRecord::Kind::Entry:
            out += head + entryText(record) + "\n" + indent + fateText(report, record) + "\n";
            break;
        case ReaderRecord::Kind::VoidEntry:
            out += head + shown(record.text, 80, false) + "\n" + indent + "void: " + voidText(record.voidReason) + "\n";
            break;
        case ReaderRecord::Kind::SkippedLine:
            out += head + shown(record.text, 80, false) + "\n" + indent +
                   "skipped: the line does not begin with \"[\"\n";
            break;
        }
        writeOut(out);
    });
}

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
    if (patch.missing.key >= 0)
        out += "  The run stops at " + report.keyNames[static_cast<std::size_t>(patch.missing.key)] + ": \"" +
               report.run.message + "\"\n";
}

void filesSection(const Report& report, std::string& out) {
    const FilesReport& files = report.files;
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

void instancesSection(const Report& report, std::string& out) {
    out += std::string("\nInstances") + (report.targetsFromArguments ? " in the targets given" : "") +
           ", answering \"x\" to every menu\n";
    if (report.targets.empty()) out += "  (no target)\n";
    for (const TargetReport& target : report.targets) {
        out += "  " + shown(target.path, 200, false) + "\n";
        if (!target.opened) {
            out += "    cannot be opened" + causeAside(target.cause) + "\n";
            continue;
        }
        if (!target.scanned) {
            out += report.run.patchFiles ? "    not searched: the patch files cannot be loaded\n"
                                         : "    not searched: the run stops before it\n";
            continue;
        }
        if (target.instances.empty() && !target.readFailed) out += "    no instance\n";
        for (const InstanceReport& instance : target.instances) {
            out += "    " + variantTitle(report, instance.variant) + " at offset " + std::to_string(instance.offset) +
                   " (" + std::to_string(instance.instance) + ordinalSuffix(instance.instance) + " instance)" +
                   (instance.reported ? "" : ", not reported: MULTI_INST is off") + "\n";
            if (instance.block)
                bytesView(report, *instance.block, instance.offset, out);
            else if (report.options.showBytes && instance.reported)
                out += "      bytes not shown: --show-bytes keeps no more\n";
            writeOut(out);
        }
        if (target.moreInstances) out += "    ... the listing stops here\n";
        if (target.readFailed) out += "    a read fails here: the search stops\n";
    }
}

std::string plural(std::size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string tallyText(const FindingTally& tally) {
    return plural(tally.errors, "error") + ", " + plural(tally.warnings, "warning") + ", " + plural(tally.notes, "note");
}

// A patch file that changed while it was read (`changed`: while its entries
// were listed) is among the findings as an error.
void findingsSection(const Report& report, bool changed, FindingTally& tally, std::string& out) {
    out += "\nFindings\n";
    bool none = true;
    visitFindings(report, changed, [&](const Finding& finding) {
        none = false;
        tally.count(finding);
        out += "  " + report.patchPath;
        if (finding.line) {
            out += ':';
            out += std::to_string(finding.line);
        }
        out += std::string(": ") + severityText(finding.severity) + "[" + findingCodeName(finding.code) +
               "]: " + finding.message + "\n";
        writeOut(out);
    });
    if (none) out += "  (none)\n";
}

}  // namespace

PatchResult writeHumanReport(const Report& report, const OutputOptions& options) {
    PatchResult result;
    result.patch = report.patchPath;
    std::string out = "vpatch-check: " + report.patchPath + "\n";
    bool changed = false;
    if (report.opened) {
        changed = !entriesSection(report, out);
        patchSetSection(report, out);
        if (report.files.checked) {
            filesSection(report, out);
            instancesSection(report, out);
        }
    }
    findingsSection(report, changed, result.tally, out);
    result.status = checkStatus(report, result.tally, options.strict);
    out += "\nVerdict: ";
    if (report.run.atFirstTarget)
        out += "the run would stop with exit code " + std::to_string(exitStatus(ExitCode::FileError)) +
               " at the first target (none here)\n";
    else if (report.run.stop == RunOutcome::Stop::None)
        out += "the run would proceed (exit code 0)\n";
    else
        out += "the run would stop with exit code " + std::to_string(report.run.exitCode) + ": " + report.run.message +
               "\n";
    out += std::string("Check") + (options.strict ? " (--strict)" : "") + ": " + tallyText(result.tally) +
           "; exit status " + std::to_string(result.status) + "\n";
    writeOut(out, true);
    return result;
}

int writeHumanReport(const Report& report, int status) {
    return std::max(status, writeHumanReport(report, OutputOptions{}).status);
}

void writeHumanSummary(const std::vector<PatchResult>& results) {
    int worst = 0;
    std::string out = "\nSummary of " + std::to_string(results.size()) + " patch files\n";
    for (const PatchResult& result : results) {
        worst = std::max(worst, result.status);
        out += "  " + result.patch + ": " + (result.status == 0 ? "passes" : "fails") + " (" +
               tallyText(result.tally) + ")\n";
        writeOut(out);
    }
    out += "Exit status " + std::to_string(worst) + "\n";
    writeOut(out, true);
}

}  // namespace vpatcher
