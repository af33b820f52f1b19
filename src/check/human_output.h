// The report as text for people: the entries as read, the patch set, the
// files, the instances, the findings and the verdict.
#pragma once

#include "check/report.h"

#include <string>

std::string humanReport(const Report& report);
