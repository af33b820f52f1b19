// The filter of one search kept for the next: building it for ten variants
// costs more than a search that finds its block in the first kilobytes. A
// cache searches at one vector level throughout, chosen when it is made.
#pragma once

#include "scan/block_patterns.h"
#include "scan/kernels/kernel_set.h"
#include "scan/multi_matcher.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace vpatcher {

class MatcherCache {
public:
    // At the best level this processor has.
    MatcherCache();
    // At that level, which the processor must have.
    explicit MatcherCache(const KernelSet& kernels);
    ~MatcherCache();
    MatcherCache(const MatcherCache&) = delete;
    MatcherCache& operator=(const MatcherCache&) = delete;

    // The matcher for the patterns' variants (at most maxSearchVariants):
    // the one kept when they are byte for byte the templates, mask and
    // length it was built from, otherwise one built anew, which is kept in
    // its place. nullptr when there is no variant. A matcher kept goes on
    // with what its earlier searches taught it (its anchors, the variants it
    // seeks through their runs), as over one longer scan; what it finds does
    // not depend on that.
    MultiMatcher* matcherFor(const BlockPatterns& patterns);

    const KernelSet& kernels() const { return *kernels_; }

private:
    bool holds(const BlockPatterns& patterns, std::size_t count) const;

    const KernelSet* kernels_;
    std::unique_ptr<MultiMatcher> matcher_;
    std::size_t length_ = 0;
    std::vector<std::vector<unsigned char>> templates_;  // the first length_ bytes of each
    std::vector<unsigned char> mask_;                    // the first length_ bytes
};

}  // namespace vpatcher
