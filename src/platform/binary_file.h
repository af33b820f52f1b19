// Byte-exact file access for templates, the mask and targets.
//
// Only regular files open: a directory, FIFO or device named as a template,
// mask or target is refused at once instead of hanging or reading forever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Read-only, forward reading with absolute positioning.
class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    bool open(const std::string& path);
    void close();

    // Positions at an absolute offset; a position at or past the end is
    // accepted and reads there deliver nothing. A failure marks the stream
    // failed, so that reads deliver nothing until clearState().
    bool seek(std::int64_t offset);
    // Reads up to count bytes; fewer arrive only at the end of the file or
    // after a failure.
    std::size_t read(unsigned char* buffer, std::size_t count);
    // One further byte, or -1 when the file has ended.
    int readByte();
    void clearState();

    bool ended() const { return ended_; }
    bool failed() const { return failed_; }

private:
    std::intptr_t handle_ = -1;
    bool ended_ = false;
    bool failed_ = false;
};

// Read-write access to an existing file, never truncating it.
class ReadWriteFile {
public:
    ReadWriteFile() = default;
    ReadWriteFile(const ReadWriteFile&) = delete;
    ReadWriteFile& operator=(const ReadWriteFile&) = delete;
    ~ReadWriteFile();

    bool open(const std::string& path);
    bool seek(std::int64_t offset);
    std::size_t read(unsigned char* buffer, std::size_t count);
    // Writes all count bytes or reports failure.
    bool write(const unsigned char* buffer, std::size_t count);
    // Forces the written bytes to stable storage.
    bool sync();
    // Closes the file; false when the close reported an error.
    bool close();

private:
    std::intptr_t handle_ = -1;
};
