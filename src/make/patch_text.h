// The patch INI file that vpatch-make writes, and the names of its files.
#pragma once

#include "make/request.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vpatcher {

// A fault in what the patch INI file is to hold, as a usage error: a value
// that an entry cannot hold ("[", "]", a line break, Ctrl-Z, or longer than
// an entry may be), a file name that is not a plain relative name inside
// DIR, two files of one name, a comment line that would be read as entries.
// Empty when the request can be written.
std::string patchTextFault(const MakeRequest& request, const std::vector<std::string>& templateNames);

// The template file names: as given, else derived from the designations.
std::vector<std::string> templateNamesOf(const MakeRequest& request);

// The DEST_MASK: as given, else the name of the first sample's file (of
// ORIGINAL for a pair) as a run started in DIR finds it. None when that
// name cannot be told without the folders above DIR ("..", or DIR absolute
// with the file relative).
std::optional<std::string> destMaskOf(const MakeRequest& request);

// The patch INI file: the comment lines and a blank line, TITLE when there
// is one, NR_FILES, LENGTH, DEST_MASK, MULTI_INST, a blank line, DESIGn and
// FILEn of each variant, RFILE; one entry a line, lines ended by LF.
std::string patchIniText(const MakeRequest& request, std::int16_t length, const std::vector<std::string>& templateNames);

}  // namespace vpatcher
