// What an installation would write over a found block, for --show-bytes:
// the technician sees it before choosing.
#pragma once

#include "analysis/report.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vpatcher {

struct InstallPreview {
    Bytes bytes;                       // the LENGTH bytes written
    std::vector<std::size_t> changed;  // positions where they differ from the block found
};

// What installing `variant` writes over `block`, with the templates and the
// mask as the check loaded them; none when they did not load.
std::optional<InstallPreview> previewInstall(const Report& report, const Bytes& block, std::int16_t variant);

// Where a position of a block found at `offset` stands in its target, in hex
// as xxd shows it: 8 digits, more when the block reaches beyond 4 GiB, all
// of its rows with as many.
std::string targetOffsetText(std::int64_t offset, std::size_t length, std::size_t position);

// The variable positions of the block, in ascending order.
std::vector<std::size_t> variablePositions(const Report& report);

}  // namespace vpatcher
