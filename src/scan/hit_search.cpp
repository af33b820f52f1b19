#include "scan/hit_search.h"

#include <algorithm>
#include <cstring>

namespace vpatcher {

HitSearch::HitSearch(MultiMatcher* matcher, std::size_t length)
    : matcher_(matcher),
      length_(static_cast<std::int64_t>(length)),
      active_(firstVariants(matcher ? matcher->variants.size() : 0)),
      block_(length) {}

std::size_t HitSearch::search(const unsigned char* data, std::int64_t dataStart, std::size_t from, std::size_t to) {
    const auto clip = [&] {
        if (found_) to = std::min(to, static_cast<std::size_t>(std::max<std::int64_t>(lastCandidate_ - dataStart + 1, 0)));
    };
    clip();
    std::size_t next = from;
    while (matcher_ && active_ != 0 && next < to) {
        const MatchHit hit = findFirstMatch(*matcher_, data, next, to, active_);
        if (hit.variant == noVariant) break;
        const std::int64_t position = dataStart + static_cast<std::int64_t>(hit.position);
        if (!found_) {
            found_ = true;
            lastCandidate_ = (windowOf(position, length_) + 1) * length_;
            clip();
        }
        position_ = position;
        variant_ = hit.variant;
        // Kept now: the bytes held move on before the search ends.
        std::memcpy(block_.data(), data + hit.position, block_.size());
        // Only a lower variant can still win, at a later position of the window.
        active_ = firstVariants(static_cast<std::size_t>(hit.variant));
        next = hit.position + 1;
    }
    return std::max(from, to);
}

}  // namespace vpatcher
