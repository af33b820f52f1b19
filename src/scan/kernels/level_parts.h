// What the vector levels' files share: helpers, and the shape of a level.
// Those files are compiled with their level's instructions allowed: a
// function they share with a linkage of its own could end up, as the one
// copy the linker keeps, with instructions the processor lacks. So what
// they share here is instantiated in each file, in an unnamed namespace
// (tests/scan/level_symbols.py checks that), or lives in a file compiled
// without such flags (exactLanes).
#pragma once

#include "scan/candidate_finder.h"
#include "scan/kernels/kernel_set.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace vpatcher {

// The lanes among `lanes` that pass the exact check. Kept out of line (and
// out of the levels' files), so that the vector loops around it keep their
// registers.
std::uint32_t exactLanes(const AnchorFilter& filter, const unsigned char* data, std::size_t start,
                         std::uint32_t lanes);

namespace {

// Lane bits of a block that starts at `start`, cut off at position to.
inline std::uint32_t lanesBelow(std::size_t start, std::size_t to) {
    const std::size_t left = to - start;
    return left >= candidateLanes ? ~0u : (1u << left) - 1;
}

inline bool onEveryProcessor() { return true; }

// The anchors' positions, and each compared variant's anchor bytes as the
// level's vectors (`load` makes one of 32 bytes held), copied out of the
// filter to where the kernel's loop keeps them in registers.
template <std::size_t Anchors>
inline void takePositions(const AnchorFilter& filter, std::uint32_t (&positions)[Anchors]) {
    for (std::size_t j = 0; j < Anchors; ++j) positions[j] = filter.positions[j];
}

template <class Vector, std::size_t Variants, std::size_t Anchors, class Load>
inline void takeWanted(const AnchorFilter& filter, Vector (&wanted)[Variants][Anchors], Load load) {
    for (std::size_t v = 0; v < Variants; ++v)
        for (std::size_t j = 0; j < Anchors; ++j) wanted[v][j] = load(filter.wanted[v][j]);
}

// The nibble tables of each anchor, likewise.
template <class Vector, std::size_t Anchors, class Load>
inline void takeNibbles(const AnchorFilter& filter, Vector (&low)[Anchors], Vector (&high)[Anchors], Load load) {
    for (std::size_t j = 0; j < Anchors; ++j) {
        low[j] = load(filter.lowNibbles[j]);
        high[j] = load(filter.highNibbles[j]);
    }
}

// A level is a type with
//   template <std::size_t Variants, std::size_t Anchors> static constexpr CandidateFinder compare
// the candidate kernel for Anchors anchors and one or two variants,
//   template <std::size_t Anchors> static constexpr CandidateFinder many
// the one for three variants or more, and
//   static bool differs(const unsigned char* data, const unsigned char* pattern, const unsigned char* care)
// whether one compare block of data differs from the pattern where care is 0xFF.
struct FinderTable {
    CandidateFinder byVariants[3][maxAnchors];
};

template <class Level, std::size_t... Counts>
constexpr FinderTable finderTable(std::index_sequence<Counts...>) {
    return {{{Level::template compare<1, Counts + 1>...},
             {Level::template compare<2, Counts + 1>...},
             {Level::template many<Counts + 1>...}}};
}

template <class Level>
CandidateFinder finderFor(std::size_t anchors, std::size_t variants) {
    static constexpr FinderTable table = finderTable<Level>(std::make_index_sequence<maxAnchors>{});
    return table.byVariants[variants <= 1 ? 0 : variants == 2 ? 1 : 2][anchors - 1];
}

template <class Level>
std::size_t firstMismatch(const unsigned char* data, const unsigned char* pattern, const unsigned char* care,
                          std::size_t from, std::size_t to) {
    for (std::size_t block = from; block < to; ++block) {
        const std::size_t at = block * compareBlockBytes;
        if (Level::differs(data + at, pattern + at, care + at)) return block;
    }
    return to;
}

}  // namespace

}  // namespace vpatcher
