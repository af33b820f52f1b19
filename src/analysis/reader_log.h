// The patch file's records as the reader tells them, one at a time, in file
// order. The first reading loads the store and sums the records up in a few
// facts per key; each later reading hands every record out again, complete
// with what the first reading learned, and keeps none of them.
#pragma once

#include "analysis/report.h"
#include "ini/key_store.h"

#include <functional>
#include <string>

namespace vpatcher {

// Loads the patch file into the store as the run does, and sums up its
// records. False when the file cannot be opened.
bool summarizeRecords(KeyStore& store, const std::string& path, ReaderSummary& summary);

// Reads the patch file of the report anew and hands every record to visit,
// in file order: overridden values with the line of the entry that overrides
// them, stored ones marked as out of range or unused by the patch set. False
// when the file no longer reads as it did the first time.
bool visitRecords(const Report& report, const std::function<void(const ReaderRecord&)>& visit);

}  // namespace vpatcher
