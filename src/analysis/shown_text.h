// How the check and vpatch-make show names, texts and causes on one line.
#pragma once

#include "analysis/report.h"
#include "words/menu_letters.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vpatcher {

// A text as it can be shown on one line: control characters escaped as
// \xNN, and double quotes and backslashes too when it stands between
// quotes; at most `limit` characters of it, the rest counted.
std::string shown(std::string_view text, std::size_t limit = 80, bool betweenQuotes = true);
// The shown text between double quotes.
std::string quoted(std::string_view text);

// Why a file cannot be opened, in a few words such as "no such file"; empty
// when the system does not say.
std::string causeText(const OpenCause& cause);
// " (no such file)", or nothing when the cause is not known.
std::string causeAside(const OpenCause& cause);

}  // namespace vpatcher
