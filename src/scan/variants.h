// Variants as the search numbers them, and sets of them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace vpatcher {

// A variant: its template's place in the list searched, from 0.
using VariantIndex = int;
constexpr VariantIndex noVariant = -1;

// Bit v stands for variant v.
using VariantSet = std::uint32_t;
constexpr std::size_t maxSearchVariants = 32;

constexpr VariantSet variantBit(VariantIndex variant) { return VariantSet{1} << variant; }

// Variants 0 to count - 1, count at most maxSearchVariants.
constexpr VariantSet firstVariants(std::size_t count) {
    return count >= maxSearchVariants ? ~VariantSet{0} : (VariantSet{1} << count) - 1;
}

// The lowest variant of a set that is not empty.
constexpr VariantIndex lowestVariant(VariantSet set) { return std::countr_zero(set); }

}  // namespace vpatcher
