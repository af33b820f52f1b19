/*
 * Keeps one matcher between searches and replaces it when the patterns change. matcherFor lets
 * holds compare the incoming bytes with the kept copies, and on a difference builds a new matcher
 * through prepareMatcher. The kernel set is held by pointer, so it must outlive the cache.
 */
#include "scan/matcher_cache.h"

#include <algorithm>
#include <utility>

namespace vpatcher {

MatcherCache::MatcherCache() : kernels_(&bestKernelSet()) {}
MatcherCache::MatcherCache(const KernelSet& kernels) : kernels_(&kernels) {}
MatcherCache::~MatcherCache() = default;

bool MatcherCache::holds(const BlockPatterns& patterns, std::size_t count) const {
    // Equal lengths and counts come first, as the comparisons below take their extent from the
    // kept copies.
    if (!matcher_ || patterns.length != length_ || count != templates_.size()) return false;
    const auto same = [](const unsigned char* bytes, const std::vector<unsigned char>& kept) {
        return std::equal(kept.begin(), kept.end(), bytes);
    };
    if (!same(patterns.mask.data(), mask_)) return false;
    for (std::size_t v = 0; v < count; ++v)
        if (!same(patterns.templates[v].data(), templates_[v])) return false;
    return true;
}

MultiMatcher* MatcherCache::matcherFor(const BlockPatterns& patterns) {
    // Templates beyond the limit are ignored, so a change in them causes no rebuild.
    const std::size_t count = std::min(patterns.templates.size(), maxSearchVariants);
    const std::size_t length = patterns.length;
    // This leaves a kept matcher in place for later patterns.
    if (count == 0 || length == 0) return nullptr;
    if (holds(patterns, count)) return matcher_.get();

    // Nothing is kept until the new matcher is whole: running out of memory
    // half-way leaves no matcher that could be taken for these patterns.
    matcher_.reset();
    std::vector<const unsigned char*> pointers;
    std::vector<std::vector<unsigned char>> templates;
    for (std::size_t v = 0; v < count; ++v) {
        pointers.push_back(patterns.templates[v].data());
        templates.emplace_back(patterns.templates[v].begin(),
                               patterns.templates[v].begin() + static_cast<std::ptrdiff_t>(length));
    }
    std::vector<unsigned char> mask(patterns.mask.begin(), patterns.mask.begin() + static_cast<std::ptrdiff_t>(length));
    auto matcher = std::make_unique<MultiMatcher>();
    // prepareMatcher copies the template bytes, so the pointers need to last only for this call.
    prepareMatcher(*matcher, pointers, patterns.mask.data(), length, *kernels_);
    // The moves allocate nothing, so the copies and the matcher they describe change together.
    templates_ = std::move(templates);
    mask_ = std::move(mask);
    length_ = length;
    matcher_ = std::move(matcher);
    return matcher_.get();
}

}  // namespace vpatcher
