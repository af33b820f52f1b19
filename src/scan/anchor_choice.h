// Which fixed positions of the templates the candidate filter tests: those
// whose bytes are rare in binary files, so that few positions of a target
// pass the filter without matching.
#pragma once

#include "scan/candidate_finder.h"

#include <cstdint>
#include <vector>

namespace vpatcher {

struct AnchorPlan {
    // Anchor positions in the order they are taken, at most maxAnchors.
    std::vector<std::uint32_t> positions;
    // expected[k]: the estimated share of target positions that pass a filter
    // with the first k + 1 anchors, summed over the variants.
    std::vector<double> expected;
};

// Orders fixed positions (ascending block positions) greedily for the
// variants of `variants`: each step takes the position that most lowers the
// estimated pass rate. A byte a variant already has among its anchors counts
// as a weaker test, since binary data often repeats a byte.
AnchorPlan planAnchors(const std::vector<const unsigned char*>& patterns, VariantSet variants,
                       const std::vector<std::uint32_t>& fixedPositions);

}  // namespace vpatcher
