// The rules of an answer plan: which variant to install where a variant is
// found, such as "a=b,*=c".
#pragma once

#include "scan/variants.h"

#include <array>
#include <string>
#include <string_view>

namespace vpatcher {

struct PlanRules {
    // What to install where each variant is found; noVariant: leave it ("x").
    static constexpr std::size_t letters = 26;
    std::array<bool, letters> given{};                 // a rule names this found variant
    std::array<VariantIndex, letters> install{};       // ... and installs this one (noVariant: "x")
    bool anyGiven = false;                             // a "*" rule
    VariantIndex anyInstall = noVariant;
    std::string text;                                  // as given

    // The variant to install where `found` is found, or noVariant to leave
    // it: a rule for that variant beats "*"; without either, it is left.
    VariantIndex planned(VariantIndex found) const;
    // The highest variant the rules name, found or installed; noVariant when none.
    VariantIndex highestVariant() const;
};

// Reads RULES: items separated by commas, each FOUND=INSTALL, where FOUND is
// a variant letter or "*" and INSTALL a variant letter or "x"; letters in
// either case, blanks around them allowed. Empty when they read; otherwise
// what is wrong with them.
std::string parsePlanRules(std::string_view text, PlanRules& rules);

}  // namespace vpatcher
