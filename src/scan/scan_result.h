// What a scan or a search found.
#pragma once

#include "scan/variants.h"

#include <cstdint>
#include <vector>

namespace vpatcher {

enum class ScanStatus {
    Found,
    NotFound,
    ReadError,  // a read failed: what lies behind it is unknown, so neither a hit nor a miss
};

struct ScanResult {
    ScanStatus status = ScanStatus::NotFound;
    // Found only: the variant, the block's offset in the source, and the L
    // bytes found there, as read.
    VariantIndex variant = noVariant;
    std::int64_t offset = -1;
    std::vector<unsigned char> block;
};

}  // namespace vpatcher
