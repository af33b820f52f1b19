// The filter of one search kept for the next: building it for ten variants
// costs more than a search that finds its block in the first kilobytes.
#pragma once

#include "scan/block_search.h"
#include "scan/multi_matcher.h"
#include "scan/simd_level.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace vpatcher {

class MatcherCache {
public:
    MatcherCache();
    ~MatcherCache();
    MatcherCache(const MatcherCache&) = delete;
    MatcherCache& operator=(const MatcherCache&) = delete;

    // The matcher for the patterns' variants (at most maxSearchVariants) at
    // this level: the one kept when they are byte for byte the templates,
    // mask and length it was built from, otherwise one built anew, which is
    // kept in its place. nullptr when there is no variant. A matcher kept
    // goes on with what its earlier searches taught it (its anchors, the
    // variants it seeks through their runs), as over one longer scan; what
    // it finds does not depend on that.
    MultiMatcher* matcherFor(const BlockPatterns& patterns, SimdLevel level);

private:
    bool holds(const BlockPatterns& patterns, std::size_t count, SimdLevel level) const;

    std::unique_ptr<MultiMatcher> matcher_;
    SimdLevel level_ = SimdLevel::Portable;
    std::size_t length_ = 0;
    std::vector<std::vector<unsigned char>> templates_;  // the first length_ bytes of each
    std::vector<unsigned char> mask_;                    // the first length_ bytes
};

}  // namespace vpatcher
