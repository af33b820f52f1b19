#include "patch/instance_search.h"

#include "patch/file_source.h"
#include "platform/fault_injection.h"

#include <algorithm>
#include <span>

namespace vpatcher {

BlockPatterns blockPatterns(const PatchSet& set) {
    const std::size_t count =
        std::min(static_cast<std::size_t>(std::max<std::int16_t>(set.variantCount, 0)), set.templates.size());
    return {std::span(set.templates).first(count), set.mask,
            static_cast<std::size_t>(std::max<std::int16_t>(set.blockLength, 0))};
}

ScanResult searchTarget(const PatchSet& set, InputFile& stream, std::int64_t start, const ProgressMarks& marks) {
    MatcherCache cache;
    return searchTarget(set, stream, start, marks, cache);
}

ScanResult searchTarget(const PatchSet& set, InputFile& stream, std::int64_t start, const ProgressMarks& marks,
                        MatcherCache& cache) {
    FileSource source(stream);
    allocationFault();  // the test build's stand-in for the scan's buffers not to be had
    return findBlock(blockPatterns(set), source, start, marks, cache);
}

}  // namespace vpatcher
