// The JSON objects of a report's parts, as the JSON printer writes them.
#pragma once

#include "analysis/report.h"
#include "check/json_writer.h"
#include "check/report_output.h"

namespace vpatcher {

// The member "openFailure": why the file cannot be opened, null when it opened.
void jsonOpenFailure(JsonWriter& json, bool opened, const OpenCause& cause);
// One item of the entries.
void jsonEntry(JsonWriter& json, const ReaderItem& item);
// The members "patchSet", "files" and "run".
void jsonPatchSet(JsonWriter& json, const Report& report);
void jsonFiles(JsonWriter& json, const Report& report);
void jsonRun(JsonWriter& json, const Report& report);
// A target's object up to its open array of instances.
void jsonTargetHead(JsonWriter& json, const TargetReport& target);
void jsonInstance(JsonWriter& json, const Report& report, const InstanceReport& instance);
void jsonFinding(JsonWriter& json, const Finding& finding);
// The member "counts": the findings by severity.
void jsonCounts(JsonWriter& json, const PatchResult& result);

}  // namespace vpatcher
