// The system's own file operations that the file classes are built on: one
// implementation for each platform (posix/, windows/), while the rules
// around them (reading in full, the test build's faults) are written once.
// A handle is a file descriptor on POSIX and a HANDLE on Windows.
#pragma once

#include "platform/binary_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace os {

using Handle = std::intptr_t;
constexpr Handle noHandle = -1;

enum class Access { Read, ReadWrite };

// Opens an existing regular file, never creating or truncating it, and
// refuses anything else (a folder, a device, a pipe). noHandle on failure,
// with the system's error code left standing for the caller.
Handle openRegular(const std::string& path, Access access);
// Opens for reading with the right to change the file's attributes, where
// that right is one of its own. noHandle where reading carries it already,
// or where it is refused: a plain open for reading then serves.
Handle openToChangeAttributes(const std::string& path);
// Creates a regular file for writing where nothing of that name exists (a
// dangling link counts as existing); noHandle otherwise.
Handle createNew(const std::string& path);
void closeQuietly(Handle handle);
// False when the close reported an error; the handle is gone either way.
bool close(Handle handle);

// One read of up to count bytes; got is 0 at the end of the file. False on
// a failure.
bool readSome(Handle handle, unsigned char* buffer, std::size_t count, std::size_t& got);
// One write of up to count bytes; written tells how many reached the file,
// also when it fails (false).
bool writeSome(Handle handle, const unsigned char* buffer, std::size_t count, std::size_t& written);

// Positions at an absolute offset (never negative).
bool seek(Handle handle, std::int64_t offset);
// The current position, or -1 when the system cannot tell it.
std::int64_t position(Handle handle);

FileIdentity identity(Handle handle);
ReadWriteFile::Reservation reserve(Handle handle, std::int64_t offset, std::size_t count);
// Forces the written bytes to stable storage.
bool sync(Handle handle);

// The system's words for the error of the last failed call, without a
// closing period.
std::string lastErrorText();

}  // namespace os
