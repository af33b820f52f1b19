// Byte-exact file access for templates, the mask and targets.
//
// Only regular files open: a directory, FIFO or device named as a template,
// mask or target is refused at once instead of hanging or reading forever.
#pragma once

#include "platform/file_facts.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vpatcher {

// Read-only, forward reading with absolute positioning.
class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    bool open(const std::string& path);
    // The same, for a file that WriteAccess is to make writable: on Windows
    // the handle then also carries the right to change the file's attributes
    // where the system grants it.
    bool openToMakeWritable(const std::string& path);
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
    // The same from offset on, wherever the stream stands, which it leaves
    // there. A failure marks the stream failed, as for read().
    std::size_t readAt(std::int64_t offset, unsigned char* buffer, std::size_t count);
    // One further byte, or -1 when the file has ended.
    int readByte();
    void clearState();

    bool ended() const { return ended_; }
    bool failed() const { return failed_; }

    // The identity of the open file; not known when nothing is open.
    FileIdentity identity() const;
    // The file's size now, and its permission bits (POSIX mode bits; on
    // Windows 0444 when read-only, else 0666); -1 and 0 when unknown.
    std::int64_t currentSize() const;
    std::uint32_t permissionBits() const;

    enum class Lock { Held, Busy };
    // Takes the exclusive lock that every run of the tools takes on a file
    // it writes, waiting up to patience for another run to let it go. Held
    // until the file is closed. Where the file system has no such locks, the
    // file counts as held.
    Lock lockAgainstOtherRuns(std::chrono::milliseconds patience);
    // The same, taken from earlier (the identity of a file this name opened
    // before) where the open file has earlier's number: the volume is not
    // asked again.
    FileIdentity identityAsBefore(const FileIdentity& earlier) const;
    // The file's size as the open found it; -1 when unknown or nothing is
    // open. The file may have grown or shrunk since.
    std::int64_t sizeAtOpen() const { return size_; }

private:
    // Notes why open() failed, if it did; called at once after the attempt,
    // while the system's error code still stands.
    void noteOpenFailure(const std::string& path);

    friend class WriteAccess;
    friend class InputMapping;
    friend bool restorePermissionBits(InputFile& file, const std::string& path, std::uint32_t bits);
    friend bool mayBeMadeWritable(InputFile& file, const std::string& path, std::string& why);
    std::intptr_t handle_ = -1;
    FileIdentity identity_;  // as the open found it, where it found it
    std::int64_t size_ = -1;
    bool ended_ = false;
    bool failed_ = false;
    OpenFailure openFailure_ = OpenFailure::None;
    std::string openFailureText_;
};

// The read size that keeps a chunk of a target in the processor's cache
// while it is searched: half the second-level cache of a core, 64 KiB to
// 1 MiB, 256 KiB when the system does not tell.
std::size_t cacheFittingReadBytes();

// Views of an open input file through a mapping, one window of a few MiB
// at a time: a scan looks at the bytes where the system keeps them instead
// of copying them, and memory holds one window whatever the file's size.
// Small files are not worth it and are read.
//
// A page that cannot be read while its window is in use (the file was cut
// short meanwhile, the device failed) reads as zeros and makes failed()
// true, instead of ending the program.
//
// Several mappings of one file may be used at once, each by one thread.
class InputMapping {
public:
    // The file must stay open while this exists.
    explicit InputMapping(InputFile& file) : file_(file) {}
    InputMapping(const InputMapping&) = delete;
    InputMapping& operator=(const InputMapping&) = delete;
    ~InputMapping();

    struct View {
        const unsigned char* data = nullptr;  // nullptr: no view, read instead
        std::size_t count = 0;
    };
    // The bytes from offset on, up to one window, with at least `behind`
    // further bytes of the file (as large as it was opened) readable after
    // them; at least minimum of them, or no view. Valid until the next call
    // or release().
    View view(std::int64_t offset, std::size_t minimum, std::size_t behind);
    // Gives the window back.
    void release();
    // Whether a page of a window could not be read: what was seen through it
    // is not the file. Once true, it stays true.
    bool failed();

private:
    InputFile& file_;
    std::intptr_t mapping_ = -1;
    const unsigned char* base_ = nullptr;  // the window mapped
    std::size_t mapped_ = 0;
    int guard_ = -1;        // the window's guard against pages that cannot be read
    bool refused_ = false;  // no mapping, or not worth one: reads only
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
    // Why the last open failed: InUse where the system said so, Other for
    // every other reason.
    OpenFailure openFailure() const { return openFailure_; }
    bool seek(std::int64_t offset);
    std::size_t read(unsigned char* buffer, std::size_t count);
    // Writes count bytes at the current position and returns how many
    // reached the file: fewer only when a write failed, for instance beyond
    // the file size limit or on a full disk.
    std::size_t write(const unsigned char* buffer, std::size_t count);

    using Reservation = vpatcher::Reservation;
    // Makes sure that storage for the range is allocated, so that writing
    // over it cannot run out of space half-way (a hole in a sparse file
    // has none). NotSupported where the file system or the platform has no
    // such reservation: the write goes ahead unreserved. NoSpace for every
    // other failure: the range cannot be written.
    Reservation reserve(std::int64_t offset, std::size_t count);
    // Forces the written bytes to stable storage.
    bool sync();
    FileIdentity identity() const;
    // The file's size now; -1 when unknown.
    std::int64_t currentSize() const;
    // Cuts the file to size.
    bool truncate(std::int64_t size);
    // Closes the file; false when the close reported an error.
    bool close();
    bool isOpen() const { return handle_ != -1; }

private:
    std::intptr_t handle_ = -1;
    OpenFailure openFailure_ = OpenFailure::None;
};

// A file made anew and written whole: it is created only where nothing of
// that name exists, so that no other file is ever written through it. For
// files that a tool makes, written under a temporary name and then moved to
// their own (see new_files.h).
class NewFile {
public:
    NewFile() = default;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    // Closes a file left open after a failure; the caller removes it.
    ~NewFile();

    // False when the name exists already or the file cannot be made; the
    // system's reason is then in failureText().
    bool create(const std::string& path);
    // Writes all count bytes; false when any of them failed.
    bool write(const unsigned char* buffer, std::size_t count);
    // Flushes the file to stable storage and closes it; false when either fails.
    bool finish();

    const std::string& failureText() const { return failureText_; }

private:
    bool fail();

    std::intptr_t handle_ = -1;
    std::string failureText_;
};

}  // namespace vpatcher
