#include "scan/multi_matcher.h"

#include <algorithm>
#include <bit>

namespace vpatcher {

namespace {

// The filter starts with at least this many anchors (where the mask leaves
// that many fixed positions), and takes more, up to startMaxAnchors, until the
// expected share of positions passing it is below startPassRate.
constexpr std::size_t startMinAnchors = 2;
constexpr std::size_t startMaxAnchors = 4;
constexpr double startPassRate = 1.0 / 4096;

// Limits on the work since the filter last changed, for `seen` positions
// searched. The constant terms let a short stretch of bad luck pass.
bool tooManyCandidates(std::uint64_t candidates, std::uint64_t seen) { return candidates > seen / 256 + 64; }
bool variantTooCostly(std::uint64_t work, std::uint64_t seen) { return work > seen / 8 + 1024; }
bool allTooCostly(std::uint64_t work, std::uint64_t seen) { return work > seen / 4 + 4096; }

constexpr std::size_t none = static_cast<std::size_t>(-1);

VariantSearch& searchOf(MultiMatcher& m, VariantIndex variant) { return m.variants[static_cast<std::size_t>(variant)]; }

void resetWork(MultiMatcher& m) {
    m.positions = m.candidates = m.work = 0;
    for (VariantSearch& variant : m.variants) variant.work = 0;
}

void rebuildFilter(MultiMatcher& m) {
    if (m.filtered != 0 && !m.anchors.empty()) buildAnchorFilter(m.filter, m.patterns, m.filtered, m.anchors, *m.kernels);
    resetWork(m);
}

bool isAnchor(const MultiMatcher& m, std::uint32_t position) {
    return std::find(m.anchors.begin(), m.anchors.end(), position) != m.anchors.end();
}

bool canAddAnchor(const MultiMatcher& m) {
    return m.anchors.size() < std::min(maxAnchors, m.fixedPositions.size());
}

// Takes the position given when it is not an anchor yet, else the next one
// of the plan; false when there is none left.
bool addAnchor(MultiMatcher& m, std::uint32_t learned) {
    if (isAnchor(m, learned)) {
        for (std::uint32_t position : m.plan.positions)
            if (!isAnchor(m, position)) {
                learned = position;
                break;
            }
    }
    if (isAnchor(m, learned)) return false;
    m.anchors.push_back(learned);
    rebuildFilter(m);
    return true;
}

// The fixed position at which the template failed at a candidate, in the
// block its last confirmation stopped at.
std::uint32_t failedPosition(const MultiMatcher& m, const VariantSearch& search, const unsigned char* at) {
    const std::size_t begin = search.retryBlock * compareBlockBytes;
    const std::size_t end = std::min(begin + compareBlockBytes, m.length);
    for (std::size_t k = begin; k < end; ++k)
        if (m.care[k] != 0 && at[k] != search.pattern[k]) return static_cast<std::uint32_t>(k);
    return m.fixedPositions.front();
}

void searchByRun(MultiMatcher& m, VariantIndex variant) {
    VariantSearch& search = searchOf(m, variant);
    search.byRun = true;
    prepareTwoWay(search.run, search.pattern.data() + m.runStart, m.runLength);
    m.filtered &= ~variantBit(variant);
    m.plan = planAnchors(m.patterns, m.filtered, m.fixedPositions);
    rebuildFilter(m);
}

// Masked block compare of one template at a candidate, beginning with the
// block that failed last: on repetitive data that block usually fails again.
bool confirm(MultiMatcher& m, VariantSearch& search, const unsigned char* at) {
    const std::size_t first = search.retryBlock;
    std::size_t bad = m.mismatch(at, search.pattern.data(), m.care.data(), first, m.blocks);
    std::uint64_t cost = 1 + (bad < m.blocks ? bad + 1 : bad) - first;
    if (bad == m.blocks && first > 0) {
        bad = m.mismatch(at, search.pattern.data(), m.care.data(), 0, first);
        cost += bad < first ? bad + 1 : bad;
        if (bad == first) bad = m.blocks;
    }
    search.work += cost;
    m.work += cost;
    if (bad == m.blocks) return true;
    search.retryBlock = bad;
    return false;
}

// The first position in [from, to) where the run of `variant` occurs and the
// whole template matches; none when there is none.
std::size_t searchRun(MultiMatcher& m, VariantIndex variant, const unsigned char* data, std::size_t from,
                      std::size_t to) {
    if (from >= to) return none;
    VariantSearch& search = searchOf(m, variant);
    const unsigned char* needle = search.pattern.data() + m.runStart;
    const unsigned char* text = data + from + m.runStart;
    const std::size_t textLength = to - from + m.runLength - 1;
    const bool runIsWhole = m.runLength == m.fixedPositions.size();
    TwoWayCursor cursor;
    for (;;) {
        std::size_t hit = twoWayNext(search.run, needle, text, textLength, cursor);
        if (hit == twoWayNone) return none;
        if (runIsWhole || confirm(m, search, data + from + hit)) return from + hit;
    }
}

enum class Outcome { Found, NotFound, Changed };

struct FilterResult {
    Outcome outcome;
    std::size_t position;
    VariantIndex variant;
};

// Decides whether the filter must change after the candidate at `at`, which
// the variants of `tried` failed; returns true when it changed it.
bool adjustFilter(MultiMatcher& m, std::uint64_t seen, VariantSet tried, const unsigned char* at) {
    if (tooManyCandidates(m.candidates, seen) && canAddAnchor(m) &&
        addAnchor(m, failedPosition(m, searchOf(m, lowestVariant(tried)), at)))
        return true;
    for (VariantSet rest = tried; rest != 0; rest &= rest - 1) {
        const VariantIndex v = lowestVariant(rest);
        if (variantTooCostly(searchOf(m, v).work, seen)) {
            searchByRun(m, v);
            return true;
        }
    }
    if (allTooCostly(m.work, seen)) {
        VariantIndex costliest = lowestVariant(m.filtered);
        for (VariantSet rest = m.filtered; rest != 0; rest &= rest - 1) {
            const VariantIndex v = lowestVariant(rest);
            if (searchOf(m, v).work > searchOf(m, costliest).work) costliest = v;
        }
        searchByRun(m, costliest);
        return true;
    }
    return false;
}

FilterResult searchFiltered(MultiMatcher& m, const unsigned char* data, std::size_t from, std::size_t to,
                            VariantSet active) {
    std::size_t position = from;
    while (position < to) {
        CandidateBlock block = findCandidates(m.filter, data, position, to);
        if (block.start >= to) break;
        for (std::uint32_t lanes = block.lanes; lanes != 0; lanes &= lanes - 1) {
            std::size_t q = block.start + static_cast<std::size_t>(std::countr_zero(lanes));
            VariantSet hits = anchorVariants(m.filter, data + q) & active;
            if (hits == 0) continue;
            ++m.candidates;
            for (VariantSet rest = hits; rest != 0; rest &= rest - 1) {
                const VariantIndex v = lowestVariant(rest);
                if (confirm(m, searchOf(m, v), data + q)) return {Outcome::Found, q, v};
            }
            if (adjustFilter(m, m.positions + (q + 1 - from), hits, data + q)) return {Outcome::Changed, q, noVariant};
        }
        position = block.start + candidateLanes;
    }
    return {Outcome::NotFound, to, noVariant};
}

}  // namespace

void prepareMatcher(MultiMatcher& m, const std::vector<const unsigned char*>& templates, const unsigned char* mask,
                    std::size_t length, const KernelSet& kernels) {
    const std::size_t count = std::min(templates.size(), maxSearchVariants);
    m.length = length;
    m.blocks = (length + compareBlockBytes - 1) / compareBlockBytes;
    const std::size_t padded = m.blocks * compareBlockBytes;
    m.care.assign(padded, 0);
    m.fixedPositions.clear();
    m.runStart = m.runLength = 0;
    for (std::size_t i = 0, runFrom = 0; i < length; ++i) {
        if (mask[i] != 0) {
            runFrom = i + 1;
            continue;
        }
        m.care[i] = 0xFF;
        m.fixedPositions.push_back(static_cast<std::uint32_t>(i));
        if (i + 1 - runFrom > m.runLength) {
            m.runStart = runFrom;
            m.runLength = i + 1 - runFrom;
        }
    }
    m.variants.assign(count, VariantSearch{});
    m.patterns.assign(count, nullptr);
    for (std::size_t v = 0; v < count; ++v) {
        m.variants[v].pattern.assign(padded, 0);
        std::copy(templates[v], templates[v] + length, m.variants[v].pattern.begin());
        m.patterns[v] = m.variants[v].pattern.data();
    }
    m.kernels = &kernels;
    m.mismatch = kernels.mismatch;
    m.filtered = m.fixedPositions.empty() ? 0 : firstVariants(count);
    m.plan = planAnchors(m.patterns, m.filtered, m.fixedPositions);
    std::size_t taken = std::min(startMinAnchors, m.plan.positions.size());
    while (taken < std::min(startMaxAnchors, m.plan.positions.size()) && m.plan.expected[taken - 1] > startPassRate)
        ++taken;
    m.anchors.assign(m.plan.positions.begin(), m.plan.positions.begin() + static_cast<std::ptrdiff_t>(taken));
    rebuildFilter(m);
}

void copyMatcher(MultiMatcher& to, const MultiMatcher& from) {
    to = from;
    for (std::size_t v = 0; v < to.variants.size(); ++v) to.patterns[v] = to.variants[v].pattern.data();
}

MatchHit findFirstMatch(MultiMatcher& m, const unsigned char* data, std::size_t from, std::size_t to,
                        VariantSet active) {
    active &= firstVariants(m.variants.size());
    if (from >= to || active == 0) return {};
    // Without fixed positions every template matches everywhere.
    if (m.fixedPositions.empty()) return {from, lowestVariant(active)};

    for (;;) {
        MatchHit best;
        std::size_t limit = to;  // positions still worth searching lie below it
        for (VariantSet rest = active & ~m.filtered; rest != 0; rest &= rest - 1) {
            const VariantIndex v = lowestVariant(rest);
            std::size_t found = searchRun(m, v, data, from, limit);
            if (found != none) {
                // A higher variant only wins at an earlier position.
                best = {found, v};
                limit = found;
            }
        }
        VariantSet filteredActive = active & m.filtered;
        // The filter's variants may still win at the best position itself.
        std::size_t filterEnd = best.variant != noVariant ? best.position + 1 : to;
        if (filteredActive != 0 && from < filterEnd) {
            FilterResult result = searchFiltered(m, data, from, filterEnd, filteredActive);
            if (result.outcome == Outcome::Changed) {
                from = result.position;
                continue;
            }
            if (result.outcome == Outcome::Found &&
                (best.variant == noVariant || result.position < best.position || result.variant < best.variant))
                best = {result.position, result.variant};
        }
        m.positions += (best.variant != noVariant ? best.position + 1 : to) - from;
        return best;
    }
}

}  // namespace vpatcher
