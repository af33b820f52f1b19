/*
 * Wraps one system handle in each of three classes: InputFile for reading, ReadWriteFile for
 * changing a file in place, NewFile for creating one. Shared helpers repeat partial reads and
 * writes until the count is reached or nothing more comes. InputFile keeps its end and failure
 * flags between calls, and a failure blocks further reads; ReadWriteFile answers for each call
 * alone; NewFile keeps the system's error text. A handle equal to noHandle means closed, and every
 * method checks for it or passes it to a quiet close.
 */
#include "platform/binary_file.h"

#include "platform/fault_injection.h"
#include "platform/os_seam.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <thread>

namespace vpatcher {

// The rules of the file classes, the same on every platform: reading and
// writing in full, waiting for a lock. The system calls underneath are the
// platform's own, and the test build's faults wrap them (os_seam.h).

namespace {

// Reads until count bytes arrived, the file ended (returns with *ended set)
// or a failure (*failed set).
std::size_t readFully(os::Handle handle, unsigned char* buffer, std::size_t count, bool* ended, bool* failed) {
    std::size_t total = 0;
    while (total < count) {
        std::size_t got = 0;
        if (!seam::readSome(handle, buffer + total, count - total, got)) {
            *failed = true;
            break;
        }
        // Only a read of no bytes means the end; a short one is followed by another. Asked for 10,
        // reads of 4, 4 and 0 return 8 with *ended set.
        if (got == 0) {
            *ended = true;
            break;
        }
        total += got;
    }
    return total;
}

// The same from offset on, through reads at positions. A read that reaches
// knownEnd, the size the open found, ends there without another read to
// see the end (a size of 0 tells nothing: some files of /proc have bytes
// all the same).
std::size_t readFullyAt(os::Handle handle, std::int64_t offset, unsigned char* buffer, std::size_t count,
                        std::int64_t knownEnd, bool* ended, bool* failed) {
    std::size_t total = 0;
    while (total < count) {
        // With knownEnd 100, 20 bytes asked for at 90 end after one read of 10. The check needs
        // total > 0, so one read is made even at or behind knownEnd, and bytes added since the
        // open are found.
        if (total > 0 && knownEnd > 0 && offset + static_cast<std::int64_t>(total) >= knownEnd) {
            *ended = true;
            break;
        }
        std::size_t got = 0;
        if (!seam::readSomeAt(handle, offset + static_cast<std::int64_t>(total), buffer + total, count - total, got)) {
            *failed = true;
            break;
        }
        if (got == 0) {
            *ended = true;
            break;
        }
        total += got;
    }
    return total;
}

// Writes until count bytes are written or a write fails; returns how many
// were written.
std::size_t writeAll(os::Handle handle, const unsigned char* buffer, std::size_t count) {
    std::size_t total = 0;
    while (total < count) {
        std::size_t written = 0;
        bool ok = seam::writeSome(handle, buffer + total, count - total, written);
        // Counted before the result is looked at, so that a failing write's partial progress is in
        // the total.
        total += written;
        // A write that succeeds with no bytes must end the loop too, or it would never finish.
        if (!ok || written == 0) break;
    }
    return total;
}

FileIdentity identityOf(os::Handle handle) {
    return handle == os::noHandle ? FileIdentity{} : seam::identity(handle);
}

bool seekTo(os::Handle handle, std::int64_t offset) {
    return handle != os::noHandle && offset >= 0 && seam::seek(handle, offset);
}

}  // namespace

InputFile::~InputFile() { close(); }

bool InputFile::open(const std::string& path) {
    close();
    os::FileFacts facts;
    handle_ = seam::openRegular(path, os::Access::Read, &facts);
    noteOpenFailure(path);
    ended_ = failed_ = false;
    // The close above has already reset identity_ and size_, so a failed open leaves nothing of
    // the former file.
    if (handle_ == os::noHandle) return false;
    identity_ = facts.identity;
    size_ = facts.size;
    return true;
}

bool InputFile::openToMakeWritable(const std::string& path) {
    close();
    handle_ = seam::openToChangeAttributes(path);
    ended_ = failed_ = false;
    // Falls back to an ordinary open, which also fills in the size; on the other path size_ stays
    // -1 and readAt looks for the end by reading.
    if (handle_ == os::noHandle) return open(path);
    identity_ = identityOf(handle_);
    return true;
}

// Leaves ended_ and failed_ as they are; the next open or clearState resets them.
void InputFile::close() {
    seam::closeQuietly(handle_);
    handle_ = os::noHandle;
    identity_ = FileIdentity{};
    size_ = -1;
}

// A failed seek blocks reads until clearState or another open, so nothing is read from the wrong
// place. A good seek clears only ended_, not an earlier failure.
bool InputFile::seek(std::int64_t offset) {
    if (!seekTo(handle_, offset)) {
        failed_ = true;
        return false;
    }
    ended_ = false;
    return true;
}

std::size_t InputFile::read(unsigned char* buffer, std::size_t count) {
    if (handle_ == os::noHandle || failed_ || count == 0) return 0;
    return readFully(handle_, buffer, count, &ended_, &failed_);
}

std::size_t InputFile::readAt(std::int64_t offset, unsigned char* buffer, std::size_t count) {
    if (handle_ == os::noHandle || failed_ || count == 0) return 0;
    if (offset < 0) {
        failed_ = true;
        return 0;
    }
    return readFullyAt(handle_, offset, buffer, count, size_, &ended_, &failed_);
}

// The byte is unsigned, so 0xFF comes back as 255 and cannot be taken for the -1 of an end or
// failure.
int InputFile::readByte() {
    unsigned char byte;
    return read(&byte, 1) == 1 ? byte : -1;
}

void InputFile::clearState() { ended_ = failed_ = false; }

FileIdentity InputFile::identity() const {
    if (handle_ == os::noHandle) return FileIdentity{};
    return identity_.known ? identity_ : seam::identity(handle_);
}

// Saves the full identity query when the open did not supply one. Only the file number is
// compared, so earlier must come from the same volume; processAllTargets clears it before each
// target for this reason.
FileIdentity InputFile::identityAsBefore(const FileIdentity& earlier) const {
    if (handle_ == os::noHandle) return FileIdentity{};
    if (identity_.known) return identity_;
    std::uint64_t number = 0;
    if (earlier.known && os::fileNumber(handle_, number) && number == earlier.file) return earlier;
    return seam::identity(handle_);
}

std::int64_t InputFile::currentSize() const { return handle_ == os::noHandle ? -1 : os::currentSize(handle_); }

std::uint32_t InputFile::permissionBits() const { return handle_ == os::noHandle ? 0 : os::permissionBits(handle_); }

InputFile::Lock InputFile::lockAgainstOtherRuns(std::chrono::milliseconds patience) {
    if (handle_ == os::noHandle) return Lock::Busy;
    if (faultAt(FaultPoint::LockWait)) patience = std::min(patience, std::chrono::milliseconds(1000));
    // A steady clock, so that setting the system's time neither shortens nor stretches the wait.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        switch (os::tryLockExclusive(handle_)) {
        case os::LockAttempt::Locked:
            traceStep("lock");
            return Lock::Held;
        // Where locks are not supported the run goes on as if it held one.
        case os::LockAttempt::Unsupported:
            return Lock::Held;
        case os::LockAttempt::Busy:
            break;
        }
        // Looked at after an attempt, so even no patience gives one try. With 50 ms, tries come at
        // about 0, 20, 40 and 60 ms before Busy.
        if (std::chrono::steady_clock::now() >= deadline) return Lock::Busy;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

ReadWriteFile::~ReadWriteFile() { close(); }

bool ReadWriteFile::open(const std::string& path) {
    close();
    handle_ = seam::openRegular(path, os::Access::ReadWrite);
    if (handle_ == os::noHandle) {
        // The question names no file, so it has to follow the failed open directly.
        openFailure_ = os::openFailedInUse() ? OpenFailure::InUse : OpenFailure::Other;
        return false;
    }
    openFailure_ = OpenFailure::None;
    return true;
}

bool ReadWriteFile::seek(std::int64_t offset) { return seekTo(handle_, offset); }

// The end and a failure look the same to the caller: fewer bytes than asked for.
std::size_t ReadWriteFile::read(unsigned char* buffer, std::size_t count) {
    if (handle_ == os::noHandle) return 0;
    bool ended = false, failed = false;
    return readFully(handle_, buffer, count, &ended, &failed);
}

std::size_t ReadWriteFile::write(const unsigned char* buffer, std::size_t count) {
    if (handle_ == os::noHandle) return 0;
    const std::size_t done = writeAll(handle_, buffer, count);
    if (done == count) traceStep("write");
    return done;
}

ReadWriteFile::Reservation ReadWriteFile::reserve(std::int64_t offset, std::size_t count) {
    if (handle_ == os::noHandle || offset < 0) return Reservation::NoSpace;
    return seam::reserve(handle_, offset, count);
}

bool ReadWriteFile::sync() {
    if (handle_ == os::noHandle || !seam::sync(handle_)) return false;
    traceStep("sync");
    return true;
}

std::int64_t ReadWriteFile::currentSize() const {
    return handle_ == os::noHandle ? -1 : os::currentSize(handle_);
}

bool ReadWriteFile::truncate(std::int64_t size) { return handle_ != os::noHandle && os::truncate(handle_, size); }

FileIdentity ReadWriteFile::identity() const { return identityOf(handle_); }

bool ReadWriteFile::close() {
    if (handle_ == os::noHandle) return true;
    os::Handle handle = handle_;
    // Forgotten before the close, so that a failed close is not tried again by the destructor on a
    // handle that may by then belong to another file. The destructor and open ignore the result;
    // whoever needs it calls close first.
    handle_ = os::noHandle;
    const bool closed = seam::close(handle);
    if (closed) traceStep("close");
    return closed;
}

NewFile::~NewFile() { seam::closeQuietly(handle_); }

// Returns false in every case, so "|| fail()" records the error and keeps the expression false. It
// must follow the failing call directly, before another call replaces the system's last error.
bool NewFile::fail() {
    failureText_ = os::lastErrorText();
    return false;
}

bool NewFile::create(const std::string& path) {
    seam::closeQuietly(handle_);
    handle_ = seam::createNew(path);
    return handle_ != os::noHandle || fail();
}

bool NewFile::write(const unsigned char* buffer, std::size_t count) {
    if (handle_ == os::noHandle) return false;
    // After a failure the handle stays open and the bytes already written stay in the file.
    return writeAll(handle_, buffer, count) == count || fail();
}

bool NewFile::finish() {
    if (handle_ == os::noHandle) return false;
    const bool synced = seam::sync(handle_) || fail();
    os::Handle handle = handle_;
    handle_ = os::noHandle;
    // Closed even when the sync failed, so the handle does not leak; success needs both. If both
    // fail, the text kept is that of the close.
    const bool closed = seam::close(handle) || fail();
    return synced && closed;
}

}  // namespace vpatcher
