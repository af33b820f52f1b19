// The patch file's items as the reader tells them, one at a time, in file
// order. The first reading loads the store and sums the items up in a few
// facts per key; each later reading hands every item out again, complete
// with what the first reading learned, and keeps none of them.
#pragma once

#include "analysis/report.h"
#include "ini/key_store.h"

#include <functional>
#include <string>

namespace vpatcher {

// Loads the patch file into the store as the run does, and sums up its
// items. False when the file cannot be opened.
bool summarizeItems(KeyStore& store, const std::string& path, ReaderSummary& summary);

// Reads the patch file of the report anew and hands every item to visit,
// in file order: overridden values with the line of the entry that overrides
// them, stored ones marked as out of range or unused by the patch set. False
// when the file no longer reads as it did the first time.
bool visitItems(const Report& report, const std::function<void(const ReaderItem&)>& visit);

}  // namespace vpatcher
