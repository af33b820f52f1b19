// The system's own file operations that the file classes are built on: one
// implementation for each platform (posix/, windows/, with linux/ where it
// has calls of its own), while the rules around them (reading in full,
// appending a whole line) are written once, and the test build's faults
// wrap them (os_seam.h). A handle is a file descriptor on POSIX and a
// HANDLE on Windows.
#pragma once

#include "platform/file_facts.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vpatcher {

namespace os {

using Handle = std::intptr_t;
constexpr Handle noHandle = -1;

enum class Access { Read, ReadWrite };

// What the open learnt about the file anyway.
struct FileFacts {
    std::int64_t size = -1;  // -1: unknown
    FileIdentity identity;   // left unknown where it costs more than the open
};

// Opens an existing regular file, never creating or truncating it, and
// refuses anything else (a folder, a device, a pipe). noHandle on failure,
// with the system's error code left standing for the caller. Fills facts,
// when given, for the file opened.
Handle openRegular(const std::string& path, Access access, FileFacts* facts = nullptr);
// Opens for reading with the right to change the file's attributes, where
// that right is one of its own. noHandle where reading carries it already,
// or where it is refused: a plain open for reading then serves.
Handle openToChangeAttributes(const std::string& path);
// Creates a regular file for writing where nothing of that name exists (a
// dangling link counts as existing); noHandle otherwise.
Handle createNew(const std::string& path);
// Whether the open that just failed was refused because another program
// holds the file and shares no such access; false where the system has no
// such refusal.
bool openFailedInUse();
// Opens path for appending, creating an empty regular file where there is
// none; refuses anything but a regular file.
Handle openAppending(const std::string& path);
void closeQuietly(Handle handle);
// False when the close reported an error; the handle is gone either way.
bool close(Handle handle);

// One read of up to count bytes; got is 0 at the end of the file. False on
// a failure.
bool readSome(Handle handle, unsigned char* buffer, std::size_t count, std::size_t& got);
// One write of up to count bytes; written tells how many reached the file,
// also when it fails (false).
bool writeSome(Handle handle, const unsigned char* buffer, std::size_t count, std::size_t& written);

// One write of all count bytes at the end of the file, which the caller
// found at end (POSIX appends wherever the end is by then, Windows writes
// there); written tells how many reached the file. False on a failure.
bool writeAtEnd(Handle handle, std::int64_t end, const unsigned char* buffer, std::size_t count,
                std::size_t& written);

// One read of up to count bytes from offset on (never negative), wherever
// the file stands; got is 0 at or past the end. False on a failure.
bool readSomeAt(Handle handle, std::int64_t offset, unsigned char* buffer, std::size_t count, std::size_t& got);

// Positions at an absolute offset (never negative).
bool seek(Handle handle, std::int64_t offset);
// The current position, or -1 when the system cannot tell it.
std::int64_t position(Handle handle);

FileIdentity identity(Handle handle);
// The file's number within its volume, which costs no more than a status
// query, where the volume's serial may cost far more (under Wine, a round
// trip to another process). false when the system cannot tell it.
bool fileNumber(Handle handle, std::uint64_t& number);

// The file's size now; -1 when the system cannot tell.
std::int64_t currentSize(Handle handle);
// Cuts the file to size, or grows it with zeros.
bool truncate(Handle handle, std::int64_t size);
// The permission bits: POSIX mode bits; on Windows 0444 for a read-only
// file, else 0666.
std::uint32_t permissionBits(Handle handle);

enum class LockAttempt { Locked, Busy, Unsupported };
// One try at the exclusive lock that every run of the tools takes on a
// target it writes (POSIX: flock on the open file description; Windows: a
// range lock far past any data, so that it never blocks a write of ours).
// Held until the handle is closed.
LockAttempt tryLockExclusive(Handle handle);

// Makes room for the range without ever growing the file.
Reservation reserve(Handle handle, std::int64_t offset, std::size_t count);
// Forces the written bytes to stable storage.
bool sync(Handle handle);

// The size of the processor's second-level cache for one core, in bytes; 0
// when the system does not tell.
std::size_t secondLevelCacheBytes();

// Mapping a file into memory for reading, a window at a time.
//
// A mapping object for an open file; noHandle when the file cannot be
// mapped (the handle itself on POSIX, where a window maps straight from it).
Handle openMapping(Handle file);
void closeMapping(Handle file, Handle mapping);
// Window offsets are multiples of this.
std::size_t mappingAlignment();
struct MappedWindow {
    const unsigned char* base = nullptr;  // nullptr: nothing mapped
    std::size_t size = 0;
};
// Maps size bytes from offset (a multiple of mappingAlignment()), all of
// them within the file, read-only, for one pass front to back.
MappedWindow mapWindow(Handle mapping, std::int64_t offset, std::size_t size);

// While a window is guarded, a page of it that cannot be read (the file was
// cut short under the mapping, the device failed) does not end the program:
// the access goes on over zeros from that page to the window's end, and
// windowFaulted() tells. Each thread that reads windows guards its own,
// several at once; guardWindow gives the guard's number, or noGuard when
// every guard is in use (the window must then not be read).
constexpr int noGuard = -1;
int guardWindow(MappedWindow window);
bool windowFaulted(int guard);
// Gives the window back, and its guard (noGuard: none).
void unmapWindow(MappedWindow window, int guard);

// Test builds: cuts the file at path short to size, as another program
// might; false where the system refuses it (Windows keeps a mapped file
// from shrinking).
bool cutShortByName(const std::string& path, std::int64_t size);

// The system's words for the error of the last failed call, without a
// closing period.
std::string lastErrorText();

// A system error number: errno on POSIX, GetLastError() on Windows.
using ErrorCode = unsigned long;
// The error of the last failed call, and making it none.
ErrorCode lastError();
void clearLastError();
// A platform's table of what its error codes mean: the meaning of error, or
// otherwise when the table does not name it.
template <class Meaning>
struct ErrorMeaning {
    ErrorCode error;
    Meaning meaning;
};
template <class Meaning, std::size_t count>
Meaning meaningOf(const ErrorMeaning<Meaning> (&table)[count], ErrorCode error, Meaning otherwise) {
    for (const ErrorMeaning<Meaning>& entry : table)
        if (entry.error == error) return entry.meaning;
    return otherwise;
}

// The system's words for an error, without a closing period; empty when it
// has none.
std::string errorText(ErrorCode error);
// The system's input/output error.
ErrorCode ioError();

// What a name that did not open as a file stands for now, looked at without
// opening it for any access: seen, or the system's reason why not.
struct NameProbe {
    bool seen = false;
    bool directory = false;
    bool regular = false;  // a file on a disk: no device, FIFO or the like
    ErrorCode error = 0;
};
NameProbe probeName(const std::string& path);
// Why an open failed, from its error: Missing, PermissionDenied,
// IsDirectory, InUse, or Other for the rest.
OpenFailure openFailureOf(ErrorCode error);

}  // namespace os

}  // namespace vpatcher
