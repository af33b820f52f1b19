// Loading the templates and the mask, anew for every instance search, so
// that a file changed between two targets is seen at once.
#pragma once

#include "driver/patch_set.h"

#include <string>

// Loads every template (each must hold exactly L bytes) and the mask (its
// first L bytes; positions beyond a shorter file are fixed). Ends the run
// with exit code 2 on a file that cannot be read or has the wrong length.
void loadPatchFiles(PatchSet& set);

// "unable to open file NAME for input|output" on standard error, exit code 2.
[[noreturn]] void reportOpenFailure(const std::string& name, const char* direction);
