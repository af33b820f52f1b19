#include "platform/wildcard.h"

#include <algorithm>

namespace vpatcher {

namespace {

unsigned char fold(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

// Greedy match with a single backtrack point for the latest "*": linear in
// practice, quadratic at worst, and names are short.
bool matchPlain(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

bool matchWildcard(std::string_view pattern, std::string_view name) {
    if (matchPlain(pattern, name)) return true;
    // DOS habit: "NAME.*" also names "NAME" without any extension.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        return matchPlain(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

bool hasWildcard(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

bool compareNames(std::string_view left, std::string_view right) {
    auto folded = [](char a, char b) { return fold(a) < fold(b); };
    if (std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(), folded))
        return true;
    if (std::lexicographical_compare(right.begin(), right.end(), left.begin(), left.end(), folded))
        return false;
    auto bytes = [](char a, char b) {
        return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
    };
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(), bytes);
}

}  // namespace vpatcher
