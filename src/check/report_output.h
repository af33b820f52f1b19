// The reports go to standard output in pieces, so that a long one never
// stands whole in memory.
#pragma once

#include <string>

// Writes the text out and empties it once it has grown to a piece, or
// whatever it holds with `all`.
void writeOut(std::string& text, bool all = false);
