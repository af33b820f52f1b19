/*
 * Picks anchor positions greedily. Each step estimates, for every free position, the summed pass
 * rate of the variants if it were added, and takes the lowest. The choice then updates each
 * variant's rate and used bytes, on which the next step's weights depend.
 */
#include "scan/anchor_choice.h"

#include "scan/byte_frequency.h"

#include <cmath>

namespace vpatcher {

namespace {

struct VariantAnchors {
    const unsigned char* pattern;
    double passRate = 1.0;  // estimated share of positions passing its anchors so far
    unsigned char used[maxAnchors] = {};
    std::size_t usedCount = 0;
};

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
    // Bits beyond the patterns given are masked off, so the index below stays in range.
    for (VariantSet rest = variants & firstVariants(patterns.size()); rest != 0; rest &= rest - 1)
        chosen.push_back({patterns[static_cast<std::size_t>(lowestVariant(rest))]});

    AnchorPlan plan;
    std::vector<bool> taken(fixedPositions.size(), false);
    // Each variant's pass rate times the weight of each byte value, for this step.
    std::vector<double> scaled(chosen.size() * 256);
    while (plan.positions.size() < maxAnchors && plan.positions.size() < fixedPositions.size() && !chosen.empty()) {
        // Filling the table once per step leaves one lookup per variant for each position.
        for (std::size_t c = 0; c < chosen.size(); ++c)
            for (int byte = 0; byte < 256; ++byte)
                scaled[c * 256 + static_cast<std::size_t>(byte)] =
                    chosen[c].passRate * weight(chosen[c], static_cast<unsigned char>(byte));
        std::size_t best = 0;
        double bestRate = INFINITY;
        for (std::size_t i = 0; i < fixedPositions.size(); ++i) {
            if (taken[i]) continue;
            double rate = 0;
            for (std::size_t c = 0; c < chosen.size(); ++c)
                rate += scaled[c * 256 + chosen[c].pattern[fixedPositions[i]]];
            // Among equal rates the earliest entry wins, which keeps the plan deterministic.
            if (rate < bestRate) {
                bestRate = rate;
                best = i;
            }
        }
        taken[best] = true;
        std::uint32_t position = fixedPositions[best];
        for (VariantAnchors& variant : chosen) {
            unsigned char byte = variant.pattern[position];
            // The weight must be taken before the byte joins used, or its first use would already
            // count as a repeat.
            variant.passRate *= weight(variant, byte);
            variant.used[variant.usedCount++] = byte;
        }
        plan.positions.push_back(position);
        plan.expected.push_back(bestRate);
    }
    return plan;
}

}  // namespace vpatcher
