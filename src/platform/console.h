// Standard output, standard error and standard input as the dialogue uses them.
//
// Standard error and standard input are tied to standard output: pending
// output is written before anything goes to standard error and before every
// read. Standard error is written at once. Standard output is written at once
// when it is a terminal, otherwise when its buffer fills, at the end of a line
// and before reads and error output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace console {

void write(std::string_view text);
// A line break, then the pending output goes out.
void endLine();
void flush();

void writeError(std::string_view text);
void endLineError();

// Reads characters up to the line end or until maxChars are stored; a line
// end met first is consumed and not stored. Whatever follows stays pending.
std::string readLine(std::size_t maxChars);

// One byte of standard input (0..255), or -1 at the end of input or on failure.
int readChar();

}  // namespace console
