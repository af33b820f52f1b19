#include "patch/instance_search.h"

#include "patch/file_source.h"
#include "platform/fault_injection.h"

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
    allocationFault();  // the test build's stand-in for the scan's buffers not to be had
    const ScanResult result = findBlock(blockPatterns(set), source, offset, marks);
    switch (result.status) {
    case ScanStatus::Found:
        offset = result.offset;
        return static_cast<std::int16_t>(result.variant);
    case ScanStatus::NotFound:
        break;
    case ScanStatus::ReadError:
        offset = -1;
        return readFailed;
    }
    offset = -1;
    return -1;
}

std::int16_t findInstance(const PatchSet& set, InputFile& stream, std::int64_t& offset, const ProgressMark& mark) {
    return findInstance(set, stream, offset, ProgressMarks([&mark](std::int64_t count) {
                            for (; count > 0; --count) mark();
                        }));
}
