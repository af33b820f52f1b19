// The search for the patch set's block in one target file.
#pragma once

#include "patch/patch_set.h"
#include "platform/binary_file.h"
#include "scan/block_search.h"
#include "scan/matcher_cache.h"
#include "scan/scan_threads.h"

#include <cstdint>
#include <string>

namespace vpatcher {

// The patch set's variants in use (the first NR_FILES templates), its mask
// and LENGTH, as the scan takes them.
BlockPatterns blockPatterns(const PatchSet& set);

// One instance search in the target from offset start (see findBlock): the
// confirmed block, nothing, or a failed read of the scan or of the
// verification.
ScanResult searchTarget(const PatchSet& set, InputFile& stream, std::int64_t start, const ProgressMarks& marks);
// The same with the matcher kept in the run's cache: built again only when
// the templates or the mask loaded for this search differ from the last.
ScanResult searchTarget(const PatchSet& set, InputFile& stream, std::int64_t start, const ProgressMarks& marks,
                        MatcherCache& cache);
// The same, a large target searched on the threads given.
ScanResult searchTarget(const PatchSet& set, InputFile& stream, std::int64_t start, const ProgressMarks& marks,
                        MatcherCache& cache, const ScanThreads& threads);

// The threads a scan may use: as many as the processor runs at once, at most
// VPATCHER_THREADS where that is a whole number above 0 (anything else in it
// is no cap).
ScanThreads scanThreadsFromEnvironment();
// The cap that a value of VPATCHER_THREADS sets; 0 for none.
unsigned threadCapOf(const std::string& value);

}  // namespace vpatcher
