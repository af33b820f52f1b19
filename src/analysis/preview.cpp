/*
 * Works out, without touching a target, the bytes an installation would write over a found block
 * and the positions they change, using the template and mask bytes kept in the report.
 */
#include "analysis/preview.h"

#include "patch/installation.h"
#include "words/hex.h"

namespace vpatcher {

std::optional<InstallPreview> previewInstall(const Report& report, const Bytes& block, std::int16_t variant) {
    const std::size_t n = static_cast<std::size_t>(variant);
    const Bytes& mask = report.files.mask.bytes;
    if (n >= report.files.templates.size()) return std::nullopt;
    const Bytes& pattern = report.files.templates[n].bytes;
    // A template or mask that did not load has left its bytes empty, so comparing sizes turns
    // those cases away too.
    if (pattern.size() != block.size() || mask.size() != block.size()) return std::nullopt;
    InstallPreview preview;
    preview.bytes.resize(block.size());
    installedBlock(mask, pattern, block.data(), preview.bytes.data(), block.size());
    for (std::size_t i = 0; i < block.size(); ++i)
        if (preview.bytes[i] != block[i]) preview.changed.push_back(i);
    return preview;
}

std::vector<std::size_t> variablePositions(const Report& report) {
    std::vector<std::size_t> positions;
    const Bytes& mask = report.files.mask.bytes;
    for (std::size_t i = 0; i < mask.size(); ++i)
        if (mask[i] != 0) positions.push_back(i);
    return positions;
}

std::string targetOffsetText(std::int64_t offset, std::size_t length, std::size_t position) {
    // The last byte sets the width: offset 0xFFFFFFF0 with length 32 ends at 0x10000000F, so every
    // position gets 9 digits.
    const auto last = static_cast<std::uint64_t>(offset) + (length > 0 ? length - 1 : 0);
    int count = 8;
    while (count < 16 && (last >> (4 * count)) != 0) ++count;
    return hexNumber(static_cast<std::uint64_t>(offset) + position, count);
}

}  // namespace vpatcher
