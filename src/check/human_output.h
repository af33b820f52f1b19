// The report as text for people: the entries as read, the patch set, the
// files, the instances, the findings and the verdict.
#pragma once

#include "check/report.h"

// Writes it on standard output, reading the patch file's entries anew.
// Returns the exit status: `status`, or 1 when the patch file changed while
// it was read.
int writeHumanReport(const Report& report, int status);
