/*
 * Hands a patch set and an open target to findBlock. The shorter searchTarget overloads supply a
 * matcher cache for one call or default ScanThreads and end in the last one, which wraps the
 * stream as the source. The environment's thread cap is worked out apart from this and reaches a
 * search only through the threads argument.
 */
#include "patch/instance_search.h"

#include "patch/file_source.h"
#include "platform/environment.h"
#include "platform/fault_injection.h"

#include <algorithm>
#include <optional>
#include <span>

namespace vpatcher {

BlockPatterns blockPatterns(const PatchSet& set) {
    // A negative variantCount counts as 0 and one beyond the loaded templates is cut to their
    // number, so first(count) stays in range.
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
    return searchTarget(set, stream, start, marks, cache, ScanThreads{});
}

ScanResult searchTarget(const PatchSet& set, InputFile& stream, std::int64_t start, const ProgressMarks& marks,
                        MatcherCache& cache, const ScanThreads& threads) {
    FileSource source(stream);
    allocationFault();  // the test build's stand-in for the scan's buffers not to be had
    return findBlock(blockPatterns(set), source, start, marks, cache, threads);
}

unsigned threadCapOf(const std::string& value) {
    // More threads than any processor runs stand for as many as it has.
    constexpr unsigned largest = 1u << 16;
    if (value.empty()) return 0;
    unsigned cap = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return 0;
        // Limited after every digit, so the product never exceeds 65536 * 10 + 9 and cannot
        // overflow; "70000" ends as 65536.
        cap = std::min(largest, cap * 10 + static_cast<unsigned>(c - '0'));
    }
    return cap;
}

ScanThreads scanThreadsFromEnvironment() {
    const std::optional<std::string> value = environmentValue("VPATCHER_THREADS");
    return scanThreadsUpTo(value ? threadCapOf(*value) : 0);
}

}  // namespace vpatcher
