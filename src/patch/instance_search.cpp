#include "patch/instance_search.h"

#include "patch/file_source.h"

#include <algorithm>
#include <span>

BlockPatterns blockPatterns(const PatchSet& set) {
    const std::size_t count =
        std::min(static_cast<std::size_t>(std::max<std::int16_t>(set.variantCount, 0)), set.templates.size());
    return {std::span(set.templates).first(count), set.mask,
            static_cast<std::size_t>(std::max<std::int16_t>(set.blockLength, 0))};
}

std::int16_t findInstance(const PatchSet& set, InputFile& stream, std::int64_t& offset, const ProgressMarks& marks) {
    FileSource source(stream);
    const ScanResult result = findBlock(blockPatterns(set), source, offset, marks);
    if (result.status != ScanStatus::Found) {
        // A failed read of the target ends the search as a miss.
        offset = -1;
        return -1;
    }
    offset = result.offset;
    return static_cast<std::int16_t>(result.variant);
}

std::int16_t findInstance(const PatchSet& set, InputFile& stream, std::int64_t& offset, const ProgressMark& mark) {
    return findInstance(set, stream, offset, ProgressMarks([&mark](std::int64_t count) {
                            for (; count > 0; --count) mark();
                        }));
}
