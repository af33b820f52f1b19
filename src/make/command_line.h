// vpatch-make's command line: options, variants and their samples.
#pragma once

#include "make/request.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vpatcher {

extern const char* const makeUsage;
extern const char* const makeHelp;

struct ParsedCommandLine {
    MakeRequest request;
    bool help = false;
    bool version = false;
    std::string fault;  // a usage error; empty when the command line is usable
};

ParsedCommandLine parseCommandLine(int count, const char* const* values);

// A decimal number, or a hexadecimal one after 0x; nothing else, not even a
// blank or a sign.
std::optional<std::int64_t> parseNumber(std::string_view text);

// FILE@OFFSET or FILE. The text after the last "@" is an offset when it
// begins with a digit (and must then be one); otherwise the whole text names
// the file. False with the fault set for an unusable offset.
bool parseSample(std::string_view text, SampleRequest& sample, std::string& fault);

// FROM-TO, or one position N.
bool parseRange(std::string_view text, PositionRange& range, std::string& fault);

// The name of a variant's template file when none is given: the designation
// in lower case, each run of other characters than ASCII letters and digits
// made one "-", with ".tpl"; "variant-a.tpl" (by letter) when nothing is left.
std::string derivedTemplateName(const std::string& designation, std::size_t variant);

}  // namespace vpatcher
