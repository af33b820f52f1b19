// How a found target is named on the console and how it is opened.
#pragma once

#include "words/shown_text.h"

#include <string>
#include <string_view>

namespace vpatcher {

struct TargetPath {
    // DEST_MASK's directory part as written in the patch file, then the found
    // name as the directory search gave it.
    std::string path;
    // The same, with the found name's control bytes shown as "?", so that a
    // name cannot steer the terminal or split a line of the report.
    std::string shown;
    // What opens it: only the directory part is in this system's form, since
    // the found name already is; a "\" inside a found name is part of it.
    std::string native;
};

// The target that a directory search over destMask found as name.
TargetPath formTargetPath(const std::string& destMask, const std::string& name);

// A path given as it is, for example on a command line.
TargetPath givenTargetPath(const std::string& path);

}  // namespace vpatcher
