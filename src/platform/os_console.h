// The system's side of standard input, output and error: one implementation
// for each platform (posix/, windows/). Buffering, the ties between the
// streams, what a failing standard output does and the reading of lines are
// written once, in console.cpp.
#pragma once

#include "platform/read_buffer.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vpatcher {

namespace os {

enum class StandardStream { Output, Error };

// Opens standard input, output and error on the null device where they are
// closed (console::secureStandardStreams).
bool secureStandardStreams();

// One write of up to size bytes, waiting while the stream cannot take more
// yet; written tells how many went out. False on a failure.
bool writeSome(StandardStream stream, const char* data, std::size_t size, std::size_t& written);
// Appends text in the form it goes out in: on Windows, as console programs
// write it there, every line feed as carriage return and line feed.
void appendOutputText(std::string& to, std::string_view text);
// Whether standard output is a terminal (a console on Windows).
bool outputIsTerminal();

// One read of standard input, up to size bytes; 0 at the end of input or on
// a failure.
std::size_t readInput(unsigned char* buffer, std::size_t size);

// Standard input's bytes as they arrived.
class InputBytes {
public:
    // The next byte (0..255), or -1 at the end of input, which is final:
    // later prompts see it too.
    int next() { return buffer_.next(readInput); }
    // The byte that next() returns next, or -1.
    int peek() { return buffer_.peek(readInput); }
    // Ends the input here, for good.
    void end() { buffer_.end(); }

private:
    ReadBuffer buffer_;
};

// The next character as the program reads it, or -1: the bytes as they
// came on POSIX; on Windows in text mode, with the console's end of input.
int nextChar(InputBytes& input);

}  // namespace os

}  // namespace vpatcher
