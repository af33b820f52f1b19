// The report as one JSON document, for scripts and CI: the same information
// as the text for people, with machine-readable names for every verdict.
#pragma once

#include "check/report.h"

#include <string>

std::string jsonReport(const Report& report, int exitStatus);
