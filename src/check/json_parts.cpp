#include "check/json_parts.h"

#include "analysis/enum_words.h"
#include "analysis/shown_text.h"
#include "analysis/preview.h"
#include "analysis/reader_log.h"
#include "patch/stop.h"

#include <algorithm>

namespace vpatcher {

namespace {

// After "opened": why the file cannot be opened, null when it opened.
void openFailure(JsonWriter& json, bool opened, const OpenCause& cause) {
    json.key("openFailure");
    if (opened) {
        json.null();
        return;
    }
    json.beginObject();
    json.key("reason");
    json.text(codeName(cause.kind == OpenFailure::None ? OpenFailure::Other : cause.kind));
    json.key("reasonText");
    json.text(causeText(cause));
    json.endObject();
}

void typedValue(JsonWriter& json, const KeyValue& value) {
    switch (value.tag) {
    case ValueType::String:
        json.text(value.payload);
        return;
    case ValueType::Boolean:
        json.boolean(value.number != 0);
        return;
    case ValueType::Integer:
        json.number(static_cast<std::int16_t>(value.number));
        return;
    case ValueType::ByteList:
        json.beginArray();
        for (std::size_t i = 1; i < value.payload.size(); ++i) json.number(static_cast<unsigned char>(value.payload[i]));
        json.endArray();
        return;
    }
}

void lineOrNull(JsonWriter& json, std::size_t line) {
    if (line)
        json.number(static_cast<std::int64_t>(line));
    else
        json.null();
}

template <typename T, typename Write>
void optionalValue(JsonWriter& json, const std::optional<T>& value, Write write) {
    if (value)
        write(*value);
    else
        json.null();
}

void positions(JsonWriter& json, const std::vector<std::size_t>& list) {
    json.beginArray();
    for (std::size_t position : list) json.number(static_cast<std::int64_t>(position));
    json.endArray();
}

std::string_view asText(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// --show-bytes: the block found, its variable positions, and what each
// variant would write there; null for an instance whose bytes were not kept.
void instanceBytes(JsonWriter& json, const Report& report, const InstanceReport& instance) {
    json.key("block");
    if (!instance.block) {
        json.null();
        json.key("variable");
        json.null();
        json.key("installs");
        json.null();
        return;
    }
    const Bytes& block = *instance.block;
    json.text(hexBytes(asText(block)));
    json.key("variable");
    positions(json, variablePositions(report));
    json.key("installs");
    json.beginObject();
    for (std::size_t n = 0; n < report.files.templates.size(); ++n) {
        const std::int16_t variant = static_cast<std::int16_t>(n);
        const std::optional<InstallPreview> preview = previewInstall(report, block, variant);
        if (!preview) continue;
        json.key(variantLetter(variant));
        json.beginObject();
        json.key("bytes");
        json.text(hexBytes(asText(preview->bytes)));
        json.key("changed");
        positions(json, preview->changed);
        json.endObject();
    }
    json.endObject();
}

void textOrNull(JsonWriter& json, const std::optional<std::string>& text) {
    if (text)
        json.text(*text);
    else
        json.null();
}

}  // namespace

void jsonOpenFailure(JsonWriter& json, bool opened, const OpenCause& cause) { openFailure(json, opened, cause); }

// One record of the entries.
void jsonEntry(JsonWriter& json, const ReaderRecord& record) {
    json.beginObject();
    json.key("line");
    json.number(static_cast<std::int64_t>(record.line));
    switch (record.kind) {
    case ReaderRecord::Kind::Entry:
        json.key("kind");
        json.text("entry");
        json.key("key");
        json.text(record.key);
        json.key("value");
        json.text(record.value);
        json.key("end");
        json.text(codeName(record.end));
        json.key("fate");
        json.text(codeName(record.fate));
        if (record.fate == ReaderRecord::Fate::Stored || record.fate == ReaderRecord::Fate::Overridden) {
            json.key("stored");
            typedValue(json, record.stored);
            json.key("outOfRange");
            json.boolean(record.outOfRange);
            json.key("unused");
            json.boolean(record.unused);
        }
        if (record.fate == ReaderRecord::Fate::Overridden) {
            json.key("overriddenBy");
            json.number(static_cast<std::int64_t>(record.overriddenBy));
        }
        if (record.fate == ReaderRecord::Fate::UnknownKey) {
            json.key("nearestKey");
            if (record.nearestKey.empty())
                json.null();
            else
                json.text(record.nearestKey);
        }
        if (record.fate == ReaderRecord::Fate::NotConverted) {
            json.key("reason");
            json.text(codeName(record.fault));
            json.key("reasonText");
            json.text(faultText(record.fault));
        }
        break;
    case ReaderRecord::Kind::VoidEntry:
        json.key("kind");
        json.text("void");
        json.key("text");
        json.text(record.text);
        json.key("reason");
        json.text(codeName(record.voidReason));
        json.key("reasonText");
        json.text(voidText(record.voidReason));
        break;
    case ReaderRecord::Kind::SkippedLine:
        json.key("kind");
        json.text("skipped-line");
        json.key("text");
        json.text(record.text);
        break;
    }
    json.endObject();
}

void jsonPatchSet(JsonWriter& json, const Report& report) {
    const PatchSetReport& patch = report.patchSet;
    auto number = [&](std::int16_t n) { json.number(n); };
    auto text = [&](const std::string& t) { json.text(t); };
    json.key("patchSet");
    json.beginObject();
    json.key("NR_FILES");
    optionalValue(json, patch.variantCount, number);
    json.key("LENGTH");
    optionalValue(json, patch.blockLength, number);
    json.key("DEST_MASK");
    optionalValue(json, patch.destMask, text);
    json.key("MULTI_INST");
    optionalValue(json, patch.multiInstance, [&](bool on) { json.boolean(on); });
    json.key("variants");
    json.beginArray();
    for (std::size_t n = 0; n < patch.variants.size(); ++n) {
        json.beginObject();
        json.key("letter");
        json.text(variantLetter(static_cast<std::int16_t>(n)));
        json.key("designation");
        optionalValue(json, patch.variants[n].designation, text);
        json.key("template");
        optionalValue(json, patch.variants[n].templateFile, text);
        json.endObject();
    }
    json.endArray();
    json.key("RFILE");
    optionalValue(json, patch.maskFile, text);
    json.key("stopsAt");
    if (patch.missing.key < 0) {
        json.null();
    } else {
        json.beginObject();
        json.key("key");
        json.text(report.keyNames[static_cast<std::size_t>(patch.missing.key)]);
        json.key("outOfRange");
        json.boolean(patch.missing.outOfRange);
        json.key("message");
        json.text(report.run.message);
        json.endObject();
    }
    json.endObject();
}

void jsonFiles(JsonWriter& json, const Report& report) {
    const FilesReport& files = report.files;
    json.key("files");
    if (!files.checked) {
        json.null();
        return;
    }
    json.beginObject();
    json.key("templates");
    json.beginArray();
    for (std::size_t n = 0; n < files.templates.size(); ++n) {
        const TemplateCheck& check = files.templates[n];
        json.beginObject();
        json.key("variant");
        json.text(variantLetter(static_cast<std::int16_t>(n)));
        json.key("name");
        json.text(check.name);
        json.key("opened");
        json.boolean(check.load != TemplateLoad::CannotOpen);
        openFailure(json, check.load != TemplateLoad::CannotOpen, check.cause);
        json.key("size");
        optionalValue(json, check.size, [&](std::int64_t size) { json.number(size); });
        json.key("readable");
        json.boolean(check.load != TemplateLoad::CannotOpen && check.load != TemplateLoad::CannotRead);
        json.key("lengthMatches");
        json.boolean(check.load == TemplateLoad::Loaded);
        json.endObject();
    }
    json.endArray();
    json.key("mask");
    json.beginObject();
    json.key("name");
    json.text(files.mask.name);
    json.key("opened");
    json.boolean(files.mask.opened);
    openFailure(json, files.mask.opened, files.mask.cause);
    json.key("readable");
    json.boolean(files.mask.opened && !files.mask.readFailed);
    if (files.mask.opened && !files.mask.readFailed) {
        json.key("size");
        json.number(files.mask.size);
        json.key("variablePositions");
        json.number(files.mask.variablePositions);
    }
    json.endObject();
    json.key("neverReported");
    json.beginArray();
    for (const ShadowedVariant& pair : files.shadowed) {
        json.beginObject();
        json.key("variant");
        json.text(variantLetter(pair.second));
        json.key("equals");
        json.text(variantLetter(pair.first));
        json.endObject();
    }
    json.endArray();
    json.key("destMaskMatches");
    json.beginArray();
    for (const TargetPath& target : files.matches) json.text(target.path);
    json.endArray();
    // An array's texts have no member beside them: the raw bytes of those
    // that are not UTF-8 stand in an array of their own, null for the others.
    const bool raw = std::any_of(files.matches.begin(), files.matches.end(),
                                 [](const TargetPath& target) { return !isUtf8(target.path); });
    if (raw) {
        json.key("destMaskMatchesHex");
        json.beginArray();
        for (const TargetPath& target : files.matches) {
            if (isUtf8(target.path))
                json.null();
            else
                json.text(hexBytes(target.path));
        }
        json.endArray();
    }
    json.endObject();
}

void jsonTargetHead(JsonWriter& json, const TargetReport& target) {
    json.beginObject();
    json.key("path");
    json.text(target.path);
    json.key("opened");
    json.boolean(target.opened);
    openFailure(json, target.opened, target.cause);
    json.key("searched");
    json.boolean(target.scanned);
    json.key("readable");
    json.boolean(target.opened && !target.readFailed);
    json.key("instances");
    json.beginArray();
}

void jsonInstance(JsonWriter& json, const Report& report, const InstanceReport& instance) {
    json.beginObject();
    json.key("variant");
    json.text(variantLetter(instance.variant));
    json.key("designation");
    json.text(report.patchSet.variants[static_cast<std::size_t>(instance.variant)].designation.value_or(""));
    json.key("offset");
    json.number(instance.offset);
    json.key("instance");
    json.number(instance.instance);
    json.key("reported");
    json.boolean(instance.reported);
    if (report.options.showBytes) instanceBytes(json, report, instance);
    json.endObject();
}

void jsonFinding(JsonWriter& json, const Finding& finding) {
    json.beginObject();
    json.key("severity");
    json.text(codeName(finding.severity));
    json.key("code");
    json.text(codeName(finding.code));
    json.key("line");
    lineOrNull(json, finding.line);
    json.key("key");
    textOrNull(json, finding.key);
    json.key("file");
    textOrNull(json, finding.file);
    json.key("message");
    json.text(finding.message);
    json.endObject();
}

void jsonRun(JsonWriter& json, const Report& report) {
    const RunOutcome& outcome = report.run;
    json.key("run");
    json.beginObject();
    json.key("proceeds");
    json.boolean(outcome.stop == RunOutcome::Stop::None && !outcome.atFirstTarget);
    json.key("stop");
    json.text(codeName(outcome.atFirstTarget ? RunOutcome::Stop::FileError : outcome.stop));
    json.key("atFirstTarget");
    json.boolean(outcome.atFirstTarget);
    json.key("exitCode");
    json.number(outcome.atFirstTarget ? exitStatus(ExitCode::FileError) : outcome.exitCode);
    json.key("message");
    if (outcome.stop == RunOutcome::Stop::None)
        json.null();
    else
        json.text(outcome.message);
    json.key("line");
    lineOrNull(json, outcome.line);
    json.endObject();
}

void jsonCounts(JsonWriter& json, const PatchResult& result) {
    json.key("counts");
    json.beginObject();
    json.key("errors");
    json.number(static_cast<std::int64_t>(result.tally.errors));
    json.key("warnings");
    json.number(static_cast<std::int64_t>(result.tally.warnings));
    json.key("notes");
    json.number(static_cast<std::int64_t>(result.tally.notes));
    json.endObject();
}

}  // namespace vpatcher
