// The report as one JSON document, for scripts and CI: the same information
// as the text for people, with machine-readable names for every verdict.
#pragma once

#include "check/report.h"

// Writes it on standard output, reading the patch file's entries anew.
// Returns the exit status, which the document holds too: `status`, or 1
// when the patch file changed while it was read.
int writeJsonReport(const Report& report, int status);
