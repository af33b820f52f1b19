// --show-bytes in the text for people: a found block in hex rows, and what
// each variant would write there.
#pragma once

#include "analysis/report.h"

#include <cstdint>
#include <string>

namespace vpatcher {

// "a \"Alpha\"": a variant's letter and designation, as the instances show it.
std::string variantTitle(const Report& report, std::int16_t variant);

// The block found, its variable positions marked, and what each variant
// would write there, its changed bytes marked: rows without a change are
// left out of those, so that a long block stays readable.
void bytesView(const Report& report, const Bytes& block, std::int64_t offset, std::string& out);

}  // namespace vpatcher
