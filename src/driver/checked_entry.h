// vpatcher without the dialogue: --plan PLAN carries out a checked plan,
// --rules RULES PATCH.INI makes one and carries it out, --dry-run with either
// stops after the preflight.
#pragma once

namespace vpatcher {

// Whether the command line asks for a run without the dialogue. One argument
// is always a patch INI file, as it always was.
bool isCheckedRun(int argumentCount, const char* const* arguments);

// That run, from the banner to its summary line; its exit code.
int runChecked(int argumentCount, const char* const* arguments);

}  // namespace vpatcher
