#include "platform/binary_file.h"

#include "platform/fault_injection.h"
#include "platform/os_console.h"
#include "platform/os_file.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <thread>

namespace vpatcher {

// The rules of the file classes, the same on every platform: reading and
// writing in full, and the faults of the test build. The system calls
// underneath are the platform's own.

namespace {

// With the fault "input-read", the first 64 KiB of a target read well and
// everything from there on fails, as a bad sector would.
constexpr std::int64_t readableBeforeFault = 65536;

// Reads until count bytes arrived, the file ended (returns with *ended set)
// or a failure (*failed set).
std::size_t readFully(os::Handle handle, unsigned char* buffer, std::size_t count, bool* ended, bool* failed) {
    std::size_t total = 0;
    while (total < count) {
        std::size_t got = 0;
        if (!os::readSome(handle, buffer + total, count - total, got)) {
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

// The same from offset on, through reads at positions. A read that reaches
// knownEnd, the size the open found, ends there without another read to
// see the end (a size of 0 tells nothing: some files of /proc have bytes
// all the same).
std::size_t readFullyAt(os::Handle handle, std::int64_t offset, unsigned char* buffer, std::size_t count,
                        std::int64_t knownEnd, bool* ended, bool* failed) {
    std::size_t total = 0;
    while (total < count) {
        if (total > 0 && knownEnd > 0 && offset + static_cast<std::int64_t>(total) >= knownEnd) {
            *ended = true;
            break;
        }
        std::size_t got = 0;
        if (!os::readSomeAt(handle, offset + static_cast<std::int64_t>(total), buffer + total, count - total, got)) {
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
        bool ok = os::writeSome(handle, buffer + total, count - total, written);
        total += written;
        if (!ok || written == 0) break;
    }
    return total;
}

FileIdentity identityOf(os::Handle handle) {
    return handle == os::noHandle ? FileIdentity{} : os::identity(handle);
}

bool seekTo(os::Handle handle, std::int64_t offset) {
    return handle != os::noHandle && offset >= 0 && os::seek(handle, offset);
}

}  // namespace

InputFile::~InputFile() { close(); }

bool InputFile::open(const std::string& path) {
    close();
    os::FileFacts facts;
    handle_ = os::openRegular(path, os::Access::Read, &facts);
    noteOpenFailure(path);
    ended_ = failed_ = false;
    if (handle_ == os::noHandle) return false;
    identity_ = facts.identity;
    size_ = facts.size;
    return true;
}

bool InputFile::openToMakeWritable(const std::string& path) {
    close();
    handle_ = os::openToChangeAttributes(path);
    ended_ = failed_ = false;
    if (handle_ == os::noHandle) return open(path);
    identity_ = identityOf(handle_);
    return true;
}

void InputFile::close() {
    os::closeQuietly(handle_);
    handle_ = os::noHandle;
    identity_ = FileIdentity{};
    size_ = -1;
}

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
    if (faultAt(FaultPoint::InputRead)) {
        // A read across the point delivers the bytes before it and fails.
        std::int64_t here = os::position(handle_);
        if (here < 0 || here >= readableBeforeFault) {
            failed_ = true;
            return 0;
        }
        std::size_t readable = static_cast<std::size_t>(readableBeforeFault - here);
        if (readable < count) {
            std::size_t got = readFully(handle_, buffer, readable, &ended_, &failed_);
            if (!ended_) failed_ = true;
            return got;
        }
    }
    return readFully(handle_, buffer, count, &ended_, &failed_);
}

std::size_t InputFile::readAt(std::int64_t offset, unsigned char* buffer, std::size_t count) {
    if (handle_ == os::noHandle || failed_ || count == 0) return 0;
    if (offset < 0) {
        failed_ = true;
        return 0;
    }
    if (faultAt(FaultPoint::InputRead)) {
        // A read across the point delivers the bytes before it and fails.
        if (offset >= readableBeforeFault) {
            failed_ = true;
            return 0;
        }
        std::size_t readable = static_cast<std::size_t>(readableBeforeFault - offset);
        if (readable < count) {
            std::size_t got = readFullyAt(handle_, offset, buffer, readable, size_, &ended_, &failed_);
            if (!ended_) failed_ = true;
            return got;
        }
    }
    return readFullyAt(handle_, offset, buffer, count, size_, &ended_, &failed_);
}

int InputFile::readByte() {
    unsigned char byte;
    return read(&byte, 1) == 1 ? byte : -1;
}

void InputFile::clearState() { ended_ = failed_ = false; }

FileIdentity InputFile::identity() const {
    if (handle_ == os::noHandle) return FileIdentity{};
    return identity_.known ? identity_ : os::identity(handle_);
}

FileIdentity InputFile::identityAsBefore(const FileIdentity& earlier) const {
    if (handle_ == os::noHandle) return FileIdentity{};
    if (identity_.known) return identity_;
    std::uint64_t number = 0;
    if (earlier.known && os::fileNumber(handle_, number) && number == earlier.file) return earlier;
    return os::identity(handle_);
}

std::int64_t InputFile::currentSize() const { return handle_ == os::noHandle ? -1 : os::currentSize(handle_); }

std::uint32_t InputFile::permissionBits() const { return handle_ == os::noHandle ? 0 : os::permissionBits(handle_); }

InputFile::Lock InputFile::lockAgainstOtherRuns(std::chrono::milliseconds patience) {
    if (handle_ == os::noHandle) return Lock::Busy;
    if (faultAt(FaultPoint::LockWait)) patience = std::min(patience, std::chrono::milliseconds(1000));
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        switch (os::tryLockExclusive(handle_)) {
        case os::LockAttempt::Locked:
            traceStep("lock");
            return Lock::Held;
        case os::LockAttempt::Unsupported:
            return Lock::Held;
        case os::LockAttempt::Busy:
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return Lock::Busy;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

namespace {

// Windows of this size cost no more per byte than larger ones, and keep
// memory small.
constexpr std::size_t windowBytes = 8u << 20;
// A file smaller than two windows is read: a mapping would not pay for
// itself.
constexpr std::int64_t smallestMappedFile = 2 * static_cast<std::int64_t>(windowBytes);

}  // namespace

std::size_t cacheFittingReadBytes() {
    static const std::size_t bytes = [] {
        const std::size_t cache = os::secondLevelCacheBytes();
        if (cache == 0) return std::size_t{256} << 10;
        return std::clamp(cache / 2, std::size_t{64} << 10, std::size_t{1} << 20);
    }();
    return bytes;
}

InputMapping::~InputMapping() {
    release();
    if (mapping_ != os::noHandle) os::closeMapping(file_.handle_, mapping_);
}

void InputMapping::release() {
    if (!base_) return;
    failed_ = failed_ || os::windowFaulted();
    os::unmapWindow({base_, mapped_});
    os::guardWindow({});
    base_ = nullptr;
    mapped_ = 0;
}

bool InputMapping::failed() {
    if (base_ && os::windowFaulted()) failed_ = true;
    return failed_;
}

InputMapping::View InputMapping::view(std::int64_t offset, std::size_t minimum, std::size_t behind) {
    release();
    const std::int64_t size = file_.sizeAtOpen();
    // The test build's read fault is one of reads: it keeps to them.
    if (!refused_ && (file_.handle_ == os::noHandle || size < smallestMappedFile || faultAt(FaultPoint::InputRead)))
        refused_ = true;
    if (refused_ || failed_ || offset < 0) return {};
    const std::int64_t available = size - offset - static_cast<std::int64_t>(behind);
    if (available < static_cast<std::int64_t>(minimum)) return {};
    const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(available, windowBytes));

    if (mapping_ == os::noHandle) mapping_ = os::openMapping(file_.handle_);
    if (mapping_ == os::noHandle) {
        refused_ = true;
        return {};
    }
    const std::int64_t alignment = static_cast<std::int64_t>(os::mappingAlignment());
    const std::int64_t aligned = offset / alignment * alignment;
    const std::size_t lead = static_cast<std::size_t>(offset - aligned);
    const os::MappedWindow window = os::mapWindow(mapping_, aligned, lead + count + behind);
    if (!window.base) {
        refused_ = true;
        return {};
    }
    base_ = window.base;
    mapped_ = window.size;
    os::guardWindow(window);
    // The test build's cut leaves the first MiB: the window's pages behind
    // it are no longer the file's (all of them, or those from the middle
    // on, as the reads before took more or less).
    if (faultOnceAt(FaultPoint::ShrinkMapped)) static_cast<void>(os::truncateForTest(file_.handle_, 1 << 20));
    return {base_ + lead, count};
}

ReadWriteFile::~ReadWriteFile() { close(); }

bool ReadWriteFile::open(const std::string& path) {
    close();
    openFailure_ = OpenFailure::Other;
    if (faultAt(FaultPoint::ReadWriteOpen)) return false;
    handle_ = os::openRegular(path, os::Access::ReadWrite);
    if (handle_ == os::noHandle) {
        if (os::openFailedInUse()) openFailure_ = OpenFailure::InUse;
        return false;
    }
    openFailure_ = OpenFailure::None;
    return true;
}

bool ReadWriteFile::seek(std::int64_t offset) {
    if (faultAt(FaultPoint::Seek)) return false;
    return seekTo(handle_, offset);
}

std::size_t ReadWriteFile::read(unsigned char* buffer, std::size_t count) {
    if (handle_ == os::noHandle || faultAt(FaultPoint::ReadWriteRead)) return 0;
    bool ended = false, failed = false;
    const std::size_t got = readFully(handle_, buffer, count, &ended, &failed);
    // The test build's changes seen by the check under held signals (the
    // second read) or by the read-back (the third).
    ++reads_;
    const bool seenChanged =
        (reads_ == 2 && faultAt(FaultPoint::HeldChange)) || (reads_ == 3 && faultAt(FaultPoint::ReadBackChange));
    if (got > 0 && seenChanged) buffer[got - 1] ^= 1;
    return got;
}

std::size_t ReadWriteFile::write(const unsigned char* buffer, std::size_t count) {
    if (handle_ == os::noHandle || faultOnceAt(FaultPoint::Write) || faultAtTime(FaultPoint::ThirdWrite, 3)) return 0;
    // Cut after every check, just before the bytes go out.
    if (faultOnceAt(FaultPoint::ShrinkInWrite)) static_cast<void>(os::truncate(handle_, 100));
    std::size_t done = 0;
    bool shortWrite = faultOnceAt(FaultPoint::ShortWrite);
    if (shortWrite || (faultAt(FaultPoint::SlowWrite) && count > 1)) {
        std::size_t half = count / 2;
        done = writeAll(handle_, buffer, half);
        // A short write: the first half reached the file, the rest fails.
        if (done < half || shortWrite) return done;
        // Leaves time for a test to interrupt the program mid-block.
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    done += writeAll(handle_, buffer + done, count - done);
    if (done == count) traceStep("write");
    return done;
}

ReadWriteFile::Reservation ReadWriteFile::reserve(std::int64_t offset, std::size_t count) {
    if (handle_ == os::noHandle || offset < 0 || faultAt(FaultPoint::Reserve)) return Reservation::NoSpace;
    // As a program that ignores the lock might, right before the write.
    if (faultOnceAt(FaultPoint::ShrinkBeforeWrite)) static_cast<void>(os::truncate(handle_, 100));
    return os::reserve(handle_, offset, count);
}

bool ReadWriteFile::sync() {
    if (handle_ == os::noHandle || faultOnceAt(FaultPoint::Sync)) return false;
    if (!os::sync(handle_)) return false;
    traceStep("sync");
    return true;
}

std::int64_t ReadWriteFile::currentSize() const {
    return handle_ == os::noHandle ? -1 : os::currentSize(handle_);
}

bool ReadWriteFile::truncate(std::int64_t size) { return handle_ != os::noHandle && os::truncate(handle_, size); }

FileIdentity ReadWriteFile::identity() const {
    if (faultAt(FaultPoint::ReadWriteIdentity)) return FileIdentity{};
    return identityOf(handle_);
}

bool ReadWriteFile::close() {
    if (handle_ == os::noHandle) return true;
    os::Handle handle = handle_;
    handle_ = os::noHandle;
    bool closed = os::close(handle) && !faultOnceAt(FaultPoint::Close);
    if (closed) traceStep("close");
    return closed;
}

NewFile::~NewFile() { os::closeQuietly(handle_); }

bool NewFile::fail() {
    failureText_ = os::lastErrorText();
    return false;
}

bool NewFile::create(const std::string& path) {
    os::closeQuietly(handle_);
    handle_ = faultOnceAt(FaultPoint::RollbackBeside) ? os::noHandle : os::createNew(path);
    return handle_ != os::noHandle || fail();
}

bool NewFile::write(const unsigned char* buffer, std::size_t count) {
    if (handle_ == os::noHandle) return false;
    return writeAll(handle_, buffer, count) == count || fail();
}

bool NewFile::finish() {
    if (handle_ == os::noHandle) return false;
    const bool synced = os::sync(handle_) || fail();
    os::Handle handle = handle_;
    handle_ = os::noHandle;
    const bool closed = os::close(handle) || fail();
    return synced && closed;
}

}  // namespace vpatcher
