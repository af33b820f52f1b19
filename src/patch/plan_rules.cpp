/*
 * Reads rules such as "a=b,*=c" into tables indexed by the found variant, and answers from them
 * what to install. parsePlanRules resets the tables, cuts the text at commas and each rule at its
 * equals sign, and returns the first complaint. Rules read before a complaint stay in the tables,
 * so they count only when the returned string is empty. planned and highestVariant then work on
 * the tables alone and never look at the text again.
 */
#include "patch/plan_rules.h"

#include "words/ascii.h"
#include "words/menu_letters.h"

#include <algorithm>

namespace vpatcher {

namespace {

// The result is a view into the caller's text, not a copy. Only spaces and tabs are cut, so a line
// break stays and makes the rule unreadable.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A variant letter, in either case, as the menu takes it; noVariant when it is none.
VariantIndex ruleLetter(std::string_view text) {
    if (text.size() != 1) return noVariant;
    const char c = asciiLower(text.front());
    if (c == leaveLetter) return noVariant;
    const int variant = variantOfLetter(c);
    return variant < 0 ? noVariant : static_cast<VariantIndex>(variant);
}

bool isLeave(std::string_view text) { return text == "x" || text == "X"; }

std::string item(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('"');
    quoted.append(text);
    quoted.push_back('"');
    return quoted;
}

}  // namespace

// An "x" rule for a letter does not fall through to "*": with "a=x,*=b", a found a is left alone
// while a found c gets b. An index below zero or beyond the table has no rule of its own and goes
// to "*".
VariantIndex PlanRules::planned(VariantIndex found) const {
    if (found >= 0 && static_cast<std::size_t>(found) < letters && given[static_cast<std::size_t>(found)])
        return install[static_cast<std::size_t>(found)];
    return anyGiven ? anyInstall : noVariant;
}

// Starts from the "*" rule's variant, which is noVariant without such a rule. This relies on
// noVariant ordering below every real variant.
VariantIndex PlanRules::highestVariant() const {
    VariantIndex highest = anyInstall;
    for (std::size_t v = 0; v < letters; ++v)
        if (given[v]) highest = std::max({highest, static_cast<VariantIndex>(v), install[v]});
    return highest;
}

std::string parsePlanRules(std::string_view text, PlanRules& rules) {
    rules = PlanRules{};
    rules.text = std::string(text);
    if (trimmed(text).empty()) return "the rules are empty";
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // For "a=b, *=c" the first comma is at 3, giving "a=b"; the next round starts at 4 and
        // trims " *=c" to "*=c". A trailing comma leaves an empty last rule, which is refused.
        const std::string_view rule = trimmed(text.substr(start, comma == std::string_view::npos ? text.npos
                                                                                                  : comma - start));
        const std::size_t equals = rule.find('=');
        if (rule.empty()) return "an empty rule in " + item(text);
        if (equals == std::string_view::npos || rule.find('=', equals + 1) != std::string_view::npos)
            return "rule " + item(rule) + " is not FOUND=INSTALL";
        const std::string_view found = trimmed(rule.substr(0, equals));
        const std::string_view install = trimmed(rule.substr(equals + 1));
        const VariantIndex installed = ruleLetter(install);
        // ruleLetter gives noVariant both for "x" and for text that is no letter at all, so
        // isLeave has to tell the two apart.
        if (installed == noVariant && !isLeave(install))
            return "rule " + item(rule) + ": " + item(install) + " is neither a variant letter nor x";
        if (found == "*") {
            if (rules.anyGiven) return "rule " + item(rule) + ": a second rule for \"*\"";
            rules.anyGiven = true;
            rules.anyInstall = installed;
        } else {
            const VariantIndex variant = ruleLetter(found);
            if (variant == noVariant)
                return "rule " + item(rule) + ": " + item(found) + " is neither a variant letter nor \"*\"";
            const std::size_t v = static_cast<std::size_t>(variant);
            // Letters are lowered before they get here, so "A=b,a=c" is refused as two rules for
            // one variant.
            if (rules.given[v])
                return "rule " + item(rule) + ": a second rule for variant " + variantLetter(variant);
            rules.given[v] = true;
            rules.install[v] = installed;
        }
        if (comma == std::string_view::npos) return {};
        start = comma + 1;
    }
}

}  // namespace vpatcher
