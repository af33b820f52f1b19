/*
 * Writes the parts of a report into a JsonWriter that the caller owns and that keeps track of
 * nesting and commas. The functions that write a named member, such as the patch set or the run,
 * need an object to be open; those for an entry, target, instance or finding write an element and
 * need an open array. All leave the nesting as they found it, except the one for a target's head,
 * which returns with an object and an array open for the caller to fill and close. Small helpers
 * turn absent values into null, so that most members are present whatever the report holds.
 */
#include "check/json_parts.h"

#include "analysis/enum_words.h"
#include "analysis/shown_text.h"
#include "analysis/preview.h"
#include "analysis/reader_items.h"
#include "patch/run_end.h"

#include <algorithm>

namespace vpatcher {

namespace {

// Why something is as it is: its stable code and its text for people.
void reason(JsonWriter& json, std::string_view code, std::string_view text) {
    // Adds two members to the object that is already open, so the caller must have begun one.
    json.textMember("reason", code);
    json.textMember("reasonText", text);
}

// After "opened": why the file cannot be opened, null when it opened.
void openFailure(JsonWriter& json, bool opened, const OpenCause& cause) {
    // A key must be followed by exactly one value: both paths below write one, null or an object.
    json.key("openFailure");
    if (opened) {
        json.null();
        return;
    }
    json.beginObject();
    // A file that did not open but carries the cause None is given the code of Other, so the code
    // never says that nothing failed. The text still comes from the cause as it is.
    reason(json, codeName(cause.kind == OpenFailure::None ? OpenFailure::Other : cause.kind), causeText(cause));
    json.endObject();
}

// The JSON type follows the stored tag, so a script sees a string, boolean, number or array
// without converting it again.
void typedValue(JsonWriter& json, const KeyValue& value) {
    switch (value.tag) {
    case ValueType::String:
        json.text(value.payload);
        return;
    case ValueType::Boolean:
        json.boolean(value.number != 0);
        return;
    case ValueType::Integer:
        // The value is shown as a signed 16-bit number: a held 65535 would come out as -1.
        json.number(static_cast<std::int16_t>(value.number));
        return;
    case ValueType::ByteList:
        json.beginArray();
        // Starts at 1, as the payload's first byte is not one of the listed values. The cast keeps
        // high bytes positive: a payload of 02 FF 10 gives [255, 16], and an empty one gives an
        // empty array.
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

// The caller writes the key first. The write function gets the value held and must put out exactly
// one JSON value; without one, null takes its place and the member stays.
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

// A view of the same memory, not a copy: it must not outlive the bytes.
std::string_view asText(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// --show-bytes: the block found, its variable positions, and what each
// variant would write there; null for an instance whose bytes were not kept.
void instanceBytes(JsonWriter& json, const Report& report, const InstanceReport& instance) {
    // All three members are written even without a block, so with bytes asked for, each instance
    // has the same set of members.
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
    json.beginObjectMember("installs");
    for (std::size_t n = 0; n < report.files.templates.size(); ++n) {
        const std::int16_t variant = static_cast<std::int16_t>(n);
        const std::optional<InstallPreview> preview = previewInstall(report, block, variant);
        // A variant without a preview gets no member in "installs", rather than a null one.
        if (!preview) continue;
        json.key(variantLetter(variant));
        json.beginObject();
        json.textMember("bytes", hexBytes(asText(preview->bytes)));
        json.key("changed");
        positions(json, preview->changed);
        json.endObject();
    }
    json.endObject();
}

// Keeps an absent text apart from an empty one: the first gives null, the second "".
void textOrNull(JsonWriter& json, const std::optional<std::string>& text) {
    if (text)
        json.text(*text);
    else
        json.null();
}

}  // namespace

// Lets the printer use the helper that also serves templates, mask and targets here, so their
// "openFailure" members have one form.
void jsonOpenFailure(JsonWriter& json, bool opened, const OpenCause& cause) { openFailure(json, opened, cause); }

// One item of the entries.
void jsonEntry(JsonWriter& json, const ReaderItem& item) {
    json.beginObject();
    json.numberMember("line", static_cast<std::int64_t>(item.line));
    // The members after "line" depend on the kind, so a reader of the JSON must look at "kind"
    // first.
    switch (item.kind) {
    case ReaderItem::Kind::Entry:
        json.textMember("kind", "entry");
        json.textMember("key", item.key);
        json.textMember("value", item.value);
        json.textMember("end", codeName(item.end));
        json.textMember("fate", codeName(item.fate));
        // Only these two fates have a converted value to show. A Stored entry gets "stored",
        // "outOfRange" and "unused"; an Overridden one gets the same and "overriddenBy" as well.
        if (item.fate == ReaderItem::Fate::Stored || item.fate == ReaderItem::Fate::Overridden) {
            json.key("stored");
            typedValue(json, item.stored);
            json.booleanMember("outOfRange", item.outOfRange);
            json.booleanMember("unused", item.unused);
        }
        if (item.fate == ReaderItem::Fate::Overridden) {
            json.numberMember("overriddenBy", static_cast<std::int64_t>(item.overriddenBy));
        }
        if (item.fate == ReaderItem::Fate::UnknownKey) {
            json.key("nearestKey");
            // An empty nearestKey means that there is no suggestion and becomes null. The member
            // itself appears only for unknown keys.
            textOrNull(json, item.nearestKey.empty() ? std::nullopt : std::optional(item.nearestKey));
        }
        if (item.fate == ReaderItem::Fate::NotConverted) reason(json, codeName(item.fault), faultText(item.fault));
        break;
    case ReaderItem::Kind::VoidEntry:
        json.textMember("kind", "void");
        json.textMember("text", item.text);
        reason(json, codeName(item.voidReason), voidText(item.voidReason));
        break;
    case ReaderItem::Kind::SkippedLine:
        json.textMember("kind", "skipped-line");
        json.textMember("text", item.text);
        break;
    }
    json.endObject();
}

// A setting the report does not hold is written as null under its key, so the members of this
// object are the same for every patch.
void jsonPatchSet(JsonWriter& json, const Report& report) {
    const PatchSetReport& patch = report.patchSet;
    auto number = [&](std::int16_t n) { json.number(n); };
    auto text = [&](const std::string& t) { json.text(t); };
    json.beginObjectMember("patchSet");
    json.key("NR_FILES");
    optionalValue(json, patch.variantCount, number);
    json.key("LENGTH");
    optionalValue(json, patch.blockLength, number);
    json.key("DEST_MASK");
    optionalValue(json, patch.destMask, text);
    json.key("MULTI_INST");
    optionalValue(json, patch.multiInstance, [&](bool on) { json.boolean(on); });
    json.beginArrayMember("variants");
    // The place in the list is the variant's number, from which its letter is made; the order must
    // therefore stay that of the report.
    for (std::size_t n = 0; n < patch.variants.size(); ++n) {
        json.beginObject();
        json.textMember("letter", variantLetter(static_cast<std::int16_t>(n)));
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
    // A negative key number means that nothing is missing. Any other is used as an index into
    // keyNames unchecked, so it must lie within that list.
    if (patch.missing.key < 0) {
        json.null();
    } else {
        json.beginObject();
        json.textMember("key", report.keyNames[static_cast<std::size_t>(patch.missing.key)]);
        json.booleanMember("outOfRange", patch.missing.outOfRange);
        // The message is taken from the run's outcome, not from the patch set's own report.
        json.textMember("message", report.run.message);
        json.endObject();
    }
    json.endObject();
}

void jsonFiles(JsonWriter& json, const Report& report) {
    const FilesReport& files = report.files;
    json.key("files");
    // Without a check of the files the whole member is null, which differs from an object with
    // empty lists.
    if (!files.checked) {
        json.null();
        return;
    }
    json.beginObject();
    json.beginArrayMember("templates");
    for (std::size_t n = 0; n < files.templates.size(); ++n) {
        const TemplateCheck& check = files.templates[n];
        json.beginObject();
        json.textMember("variant", variantLetter(static_cast<std::int16_t>(n)));
        json.textMember("name", check.name);
        // Three flags are drawn from the one load state. CannotOpen makes all of them false,
        // CannotRead leaves only "opened" true, and Loaded makes all true; any other state means
        // the file was read but "lengthMatches" is false.
        json.booleanMember("opened", check.load != TemplateLoad::CannotOpen);
        openFailure(json, check.load != TemplateLoad::CannotOpen, check.cause);
        json.key("size");
        optionalValue(json, check.size, [&](std::int64_t size) { json.number(size); });
        json.booleanMember("readable", check.load != TemplateLoad::CannotOpen && check.load != TemplateLoad::CannotRead);
        json.booleanMember("lengthMatches", check.load == TemplateLoad::Loaded);
        json.endObject();
    }
    json.endArray();
    json.beginObjectMember("mask");
    json.textMember("name", files.mask.name);
    json.booleanMember("opened", files.mask.opened);
    openFailure(json, files.mask.opened, files.mask.cause);
    json.booleanMember("readable", files.mask.opened && !files.mask.readFailed);
    // The mask's size and count are left out, not null, when it could not be opened or read.
    if (files.mask.opened && !files.mask.readFailed) {
        json.numberMember("size", files.mask.size);
        json.numberMember("variablePositions", files.mask.variablePositions);
    }
    json.endObject();
    json.beginArrayMember("neverReported");
    // The second of the pair is the variant that is never reported, the first the one it equals;
    // swapping them would name the wrong one.
    for (const ShadowedVariant& pair : files.shadowed) {
        json.beginObject();
        json.textMember("variant", variantLetter(pair.second));
        json.textMember("equals", variantLetter(pair.first));
        json.endObject();
    }
    json.endArray();
    json.beginArrayMember("destMaskMatches");
    for (const TargetPath& target : files.matches) json.text(target.path);
    json.endArray();
    // An array's texts have no member beside them: the raw bytes of those
    // that are not UTF-8 stand in an array of their own, null for the others.
    const bool raw = std::any_of(files.matches.begin(), files.matches.end(),
                                 [](const TargetPath& target) { return !isUtf8(target.path); });
    // Present only if at least one path is not UTF-8, and then as long as "destMaskMatches", so
    // that the same index belongs to the same path. A plain path followed by one holding a stray
    // byte FF gives null and then the hex of the second path.
    if (raw) {
        json.beginArrayMember("destMaskMatchesHex");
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

// Ends inside the open "instances" array. The caller adds the elements, closes the array and then
// the object, and may put further members between the two.
void jsonTargetHead(JsonWriter& json, const TargetReport& target) {
    json.beginObject();
    json.textMember("path", target.path);
    json.booleanMember("opened", target.opened);
    openFailure(json, target.opened, target.cause);
    json.booleanMember("searched", target.scanned);
    // A target that did not open counts as not readable, whatever readFailed says.
    json.booleanMember("readable", target.opened && !target.readFailed);
    json.beginArrayMember("instances");
}

void jsonInstance(JsonWriter& json, const Report& report, const InstanceReport& instance) {
    json.beginObject();
    json.textMember("variant", variantLetter(instance.variant));
    // The variant is used as an index unchecked, so it must be the number of one in the patch set.
    // A missing designation is "" here, while the patch set shows null for it.
    json.textMember("designation", report.patchSet.variants[static_cast<std::size_t>(instance.variant)].designation.value_or(""));
    json.numberMember("offset", instance.offset);
    json.numberMember("instance", instance.instance);
    json.booleanMember("reported", instance.reported);
    // Without showBytes the block's members are absent altogether; null is kept for an instance
    // whose block was not stored.
    if (report.options.showBytes) instanceBytes(json, report, instance);
    json.endObject();
}

// Line, key and file are always present and null where the finding has none, so scripts need not
// test for the members.
void jsonFinding(JsonWriter& json, const Finding& finding) {
    json.beginObject();
    json.textMember("severity", codeName(finding.severity));
    json.textMember("code", codeName(finding.code));
    json.key("line");
    lineOrNull(json, finding.line);
    json.key("key");
    textOrNull(json, finding.key);
    json.key("file");
    textOrNull(json, finding.file);
    json.textMember("message", finding.message);
    json.endObject();
}

// An end at the first target takes precedence over the recorded stop and exit code: the run does
// not proceed, its stop is FileError and its exit code is that of a file error.
void jsonRun(JsonWriter& json, const Report& report) {
    const RunOutcome& outcome = report.run;
    json.beginObjectMember("run");
    json.booleanMember("proceeds", outcome.stop == RunOutcome::RunEnd::None && !outcome.atFirstTarget);
    json.textMember("stop", codeName(outcome.atFirstTarget ? RunOutcome::RunEnd::FileError : outcome.stop));
    json.booleanMember("atFirstTarget", outcome.atFirstTarget);
    json.numberMember("exitCode", outcome.atFirstTarget ? exitStatus(ExitCode::FileError) : outcome.exitCode);
    json.key("message");
    // This follows the recorded stop, not the word written above: an end at the first target whose
    // stop is None has a null message.
    if (outcome.stop == RunOutcome::RunEnd::None)
        json.null();
    else
        json.text(outcome.message);
    json.key("line");
    lineOrNull(json, outcome.line);
    json.endObject();
}

// Counts of zero are written too, so the three members can be read without a test.
void jsonCounts(JsonWriter& json, const PatchResult& result) {
    json.beginObjectMember("counts");
    json.numberMember("errors", static_cast<std::int64_t>(result.tally.errors));
    json.numberMember("warnings", static_cast<std::int64_t>(result.tally.warnings));
    json.numberMember("notes", static_cast<std::int64_t>(result.tally.notes));
    json.endObject();
}

}  // namespace vpatcher
