// Byte-exact file access for templates, the mask and targets.
//
// Only regular files open: a directory, FIFO or device named as a template,
// mask or target is refused at once instead of hanging or reading forever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Why a file did not open, as far as the system tells.
enum class OpenFailure {
    None,              // it opened, or no open was tried
    Missing,           // no such file, or a folder on its path is missing
    IsDirectory,
    NotRegular,        // a device, FIFO, socket or the like
    PermissionDenied,
    Other,             // in the system's own words: openFailureText()
};

// Read-only, forward reading with absolute positioning.
class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    bool open(const std::string& path);
    void close();

    // Why the last open failed; for Other, the system's description of the
    // error (empty when it gives none).
    OpenFailure openFailure() const { return openFailure_; }
    const std::string& openFailureText() const { return openFailureText_; }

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
    // Notes why open() failed, if it did; called at once after the attempt,
    // while the system's error code still stands.
    void noteOpenFailure(const std::string& path);

    std::intptr_t handle_ = -1;
    bool ended_ = false;
    bool failed_ = false;
    OpenFailure openFailure_ = OpenFailure::None;
    std::string openFailureText_;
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
