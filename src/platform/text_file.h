// A file read as text, one character at a time: carriage returns are
// removed and a byte 26 ends the file, as the patch INI files written on DOS
// expect.
#pragma once

#include "platform/read_buffer.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vpatcher {

class TextFile {
public:
    static constexpr int endOfInput = -1;

    TextFile() = default;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    ~TextFile();

    // Opens an existing regular file read-only.
    bool open(const std::string& path);
    void close();

    // The next character (0..255), or endOfInput at the end or after a failure.
    int get();
    // Puts the last character back so that the next get() returns it again.
    void unget();
    // Drops up to count characters, stopping after the first line break.
    // With `dropped`, the characters dropped before that line break are
    // appended to it.
    void ignoreLine(std::size_t count, std::string* dropped = nullptr);

    // The line being read, counted from 1: the line breaks read so far (one
    // put back not counted), plus 1. After any other character, its line.
    std::size_t line() const { return line_; }

    bool ended() const { return buffer_.ended(); }
    bool failed() const { return failed_; }

private:
    std::size_t readPiece(unsigned char* buffer, std::size_t size);

    std::intptr_t handle_ = -1;
    ReadBuffer buffer_;
    int last_ = endOfInput;
    std::size_t line_ = 1;
    bool putBack_ = false;
    bool failed_ = false;
};

}  // namespace vpatcher
