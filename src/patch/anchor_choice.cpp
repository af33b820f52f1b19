/*
 * Picks, one at a time, the fixed positions whose bytes are expected to let the fewest places
 * through, summed over the chosen variants. Each round scores every free position, takes the
 * lowest and lowers each variant's pass rate, so the next round weighs most the variants that
 * still pass often. The plan is empty when no variant or no fixed position is given.
 */
#include "patch/anchor_choice.h"

#include "patch/byte_frequency.h"

#include <cmath>

namespace {

struct VariantAnchors {
    const unsigned char* pattern;
    double passRate = 1.0;  // estimated share of positions passing its anchors so far
    unsigned char used[maxAnchors] = {};
    std::size_t usedCount = 0;
};

// A byte the variant already uses counts for less: at a frequency of 0.01 its weight is 0.1.
double weight(const VariantAnchors& variant, unsigned char byte) {
    double frequency = byteFrequency(byte);
    for (std::size_t i = 0; i < variant.usedCount; ++i)
        if (variant.used[i] == byte) return std::sqrt(frequency);
    return frequency;
}

}  // namespace

AnchorPlan planAnchors(const std::vector<const unsigned char*>& patterns, VariantSet variants,
                       const std::vector<std::uint32_t>& fixedPositions) {
    std::vector<VariantAnchors> chosen;
    for (std::size_t v = 0; v < patterns.size() && v < maxSearchVariants; ++v)
        if ((variants >> v & 1u) != 0) chosen.push_back({patterns[v]});

    AnchorPlan plan;
    std::vector<bool> taken(fixedPositions.size(), false);
    while (plan.positions.size() < maxAnchors && plan.positions.size() < fixedPositions.size() && !chosen.empty()) {
        std::size_t best = 0;
        double bestRate = INFINITY;
        for (std::size_t i = 0; i < fixedPositions.size(); ++i) {
            if (taken[i]) continue;
            double rate = 0;
            for (const VariantAnchors& variant : chosen)
                rate += variant.passRate * weight(variant, variant.pattern[fixedPositions[i]]);
            // Strictly less, so on a tie the position listed earlier wins.
            if (rate < bestRate) {
                bestRate = rate;
                best = i;
            }
        }
        taken[best] = true;
        std::uint32_t position = fixedPositions[best];
        for (VariantAnchors& variant : chosen) {
            unsigned char byte = variant.pattern[position];
            // Weighed before the byte joins used, or it would count as its own repeat.
            variant.passRate *= weight(variant, byte);
            variant.used[variant.usedCount++] = byte;
        }
        plan.positions.push_back(position);
        plan.expected.push_back(bestRate);
    }
    return plan;
}
