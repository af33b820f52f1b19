// What vpatch-make is asked to make, as the command line says it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vpatcher {

// FILE@OFFSET, or FILE alone: then the block is sought in the file.
struct SampleRequest {
    std::string file;
    std::optional<std::int64_t> offset;
    std::string text;  // as given
};

struct VariantRequest {
    std::string name;  // the designation
    std::vector<SampleRequest> samples;
};

// Block positions from..to, both included.
struct PositionRange {
    std::int64_t from = 0;
    std::int64_t to = 0;
};

struct MakeRequest {
    std::optional<std::int64_t> length;
    std::string out;
    std::optional<std::string> title;
    std::optional<std::string> destMask;
    bool multiInstance = false;
    std::vector<VariantRequest> variants;
    std::vector<PositionRange> variable;
    // --from-pair ORIGINAL CHANGED: the two variants come from the differing range.
    bool fromPair = false;
    std::string original, changed;
    std::vector<std::string> pairNames{"original", "changed"};
    std::vector<std::string> comments;
    std::string iniName = "patch.ini";
    std::string maskName = "patch.msk";
    std::vector<std::string> templateNames;  // empty: derived from the designations
    bool force = false;
};

}  // namespace vpatcher
