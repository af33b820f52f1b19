// Standard output, standard error and standard input as the dialogue uses them.
//
// Standard error and standard input are tied to standard output: pending
// output is written before anything goes to standard error and before every
// read. Standard error is written at once. Standard output is written at once
// when it is a terminal, otherwise when its buffer fills, at the end of a line
// and before reads and error output.
//
// When standard output cannot be written (a full disk, a closed pipe, a
// device error), "Unable to write to standard output" goes to standard error,
// once; from then on standard output is dropped, no input is read, and
// outputFailed() tells the callers, which end the run with exit code 2 at
// their next point where no block is being written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vpatcher {

namespace console {

// Opens standard input, output and error on the null device where they are
// closed, so that no file opened later can take their place and receive the
// dialogue. Called first thing in main. False when a closed one could not be
// replaced: the run must not go on, and nothing is written.
bool secureStandardStreams();

void write(std::string_view text);
// A line break, then the pending output goes out.
void endLine();
void flush();

void writeError(std::string_view text);
// Writes the bytes to standard error at once, whole, as they are, outside
// the ties between the streams (for the test build's traces). False when
// they could not be written whole.
bool writeErrorBytes(std::string_view bytes);

// For the way out of main: writes the pending output. False when standard
// output failed at any time in the run (reported already).
bool finish();

// Whether standard output has failed (reported already).
bool outputFailed();

// Reads characters up to the line end or until maxChars are stored; a line
// end met first is consumed and not stored. Whatever follows stays pending.
std::string readLine(std::size_t maxChars);

// One byte of standard input (0..255), or -1 at the end of input or on failure.
int readChar();

}  // namespace console

}  // namespace vpatcher
