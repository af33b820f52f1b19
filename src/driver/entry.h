#pragma once

// The whole run: banner, command line, patch INI file, confirmation, patch
// set and targets. Returns the exit code of a run that ends normally; fatal
// stops end it through endProcess.
int runEntry(int argumentCount, const char* const* arguments);
