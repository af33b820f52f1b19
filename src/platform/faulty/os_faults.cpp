#include "platform/faulty/os_faults.h"

#include "platform/fault_injection.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace vpatcher {

namespace faulty {

namespace {

// With the fault "input-read", the first 64 KiB of a target read well and
// everything from there on fails, as a bad sector would.
constexpr std::int64_t readableBeforeFault = 65536;

// What each open handle serves, as its opening told: the faults are those
// of a kind of stream (the target read for the scan, its read-write stream,
// the change record), not of every file.
enum class Use { Input, ReadWrite, Log, Other };

struct Stream {
    Use use = Use::Other;
    std::string path;
    int reads = 0;
};

// The test build's only state of its own, shared by the threads of a scan.
class Streams {
public:
    void open(Handle handle, Use use, const std::string& path) {
        if (handle == noHandle) return;
        const std::lock_guard<std::mutex> hold(lock_);
        streams_[handle] = Stream{use, path, 0};
    }
    void close(Handle handle) {
        const std::lock_guard<std::mutex> hold(lock_);
        streams_.erase(handle);
    }
    // A copy of the stream's entry; one of Use::Other for a handle opened
    // elsewhere.
    Stream find(Handle handle) {
        const std::lock_guard<std::mutex> hold(lock_);
        const auto found = streams_.find(handle);
        return found == streams_.end() ? Stream{} : found->second;
    }
    Use useOf(Handle handle) { return find(handle).use; }
    // The number of this read of the stream, from 1.
    int countRead(Handle handle) {
        const std::lock_guard<std::mutex> hold(lock_);
        return ++streams_[handle].reads;
    }
    void map(Handle mapping, Handle file) {
        const std::lock_guard<std::mutex> hold(lock_);
        mappedFiles_[mapping] = file;
    }
    void unmap(Handle mapping) {
        const std::lock_guard<std::mutex> hold(lock_);
        mappedFiles_.erase(mapping);
    }
    Handle fileOf(Handle mapping) {
        const std::lock_guard<std::mutex> hold(lock_);
        const auto found = mappedFiles_.find(mapping);
        return found == mappedFiles_.end() ? noHandle : found->second;
    }
    // The number of this entry of the listing, from 1.
    int countEntry(Listing listing) {
        const std::lock_guard<std::mutex> hold(lock_);
        return ++listings_[listing];
    }
    void endListing(Listing listing) {
        const std::lock_guard<std::mutex> hold(lock_);
        listings_.erase(listing);
    }

private:
    std::mutex lock_;
    std::map<Handle, Stream> streams_;
    std::map<Handle, Handle> mappedFiles_;
    std::map<Listing, int> listings_;
};

Streams& streams() {
    static Streams all;
    return all;
}

// The system's writes until count bytes are written or one fails.
bool writeFully(Handle handle, const unsigned char* buffer, std::size_t count, std::size_t& written) {
    written = 0;
    while (written < count) {
        std::size_t piece = 0;
        const bool ok = os::writeSome(handle, buffer + written, count - written, piece);
        written += piece;
        if (!ok || piece == 0) return false;
    }
    return true;
}

// How much of a read from offset on the fault "input-read" lets through:
// -1 for none.
std::int64_t readableFrom(std::int64_t offset, std::size_t count) {
    if (offset < 0 || offset >= readableBeforeFault) return -1;
    return std::min<std::int64_t>(static_cast<std::int64_t>(count), readableBeforeFault - offset);
}

// A read of the read-write stream: its second (made while signals are held)
// or third (the block read back) shows the block's last byte changed, as a
// program that ignores the lock might make it.
void changeAsAnotherProgram(Handle handle, unsigned char* buffer, std::size_t got) {
    const int read = streams().countRead(handle);
    const bool changed = (read == 2 && faultAt(FaultPoint::HeldChange)) ||
                         (read == 3 && faultAt(FaultPoint::ReadBackChange));
    if (got > 0 && changed) buffer[got - 1] ^= 1;
}

}  // namespace

Handle openRegular(const std::string& path, Access access, FileFacts* facts) {
    if (access == Access::ReadWrite && faultAt(FaultPoint::ReadWriteOpen)) {
        os::clearLastError();
        return noHandle;
    }
    const Handle handle = os::openRegular(path, access, facts);
    streams().open(handle, access == Access::ReadWrite ? Use::ReadWrite : Use::Input, path);
    return handle;
}

Handle openToChangeAttributes(const std::string& path) {
    const Handle handle = os::openToChangeAttributes(path);
    streams().open(handle, Use::Input, path);
    return handle;
}

// The first new file (a rollback record beside its target) cannot be made.
Handle createNew(const std::string& path) {
    return faultOnceAt(FaultPoint::RollbackBeside) ? noHandle : os::createNew(path);
}

Handle openAppending(const std::string& path) {
    const Handle handle = os::openAppending(path);
    streams().open(handle, Use::Log, path);
    return handle;
}

void closeQuietly(Handle handle) {
    streams().close(handle);
    os::closeQuietly(handle);
}

bool close(Handle handle) {
    const Use use = streams().useOf(handle);
    streams().close(handle);
    // The close happens; only its report fails.
    return os::close(handle) && !(use == Use::ReadWrite && faultOnceAt(FaultPoint::Close));
}

bool readSome(Handle handle, unsigned char* buffer, std::size_t count, std::size_t& got) {
    got = 0;
    switch (streams().useOf(handle)) {
    case Use::Input:
        if (faultAt(FaultPoint::InputRead)) {
            const std::int64_t readable = readableFrom(os::position(handle), count);
            if (readable < 0) return false;
            count = static_cast<std::size_t>(readable);
        }
        break;
    case Use::ReadWrite: {
        if (faultAt(FaultPoint::ReadWriteRead)) return false;
        const bool ok = os::readSome(handle, buffer, count, got);
        changeAsAnotherProgram(handle, buffer, ok ? got : 0);
        return ok;
    }
    default:
        break;
    }
    return os::readSome(handle, buffer, count, got);
}

bool readSomeAt(Handle handle, std::int64_t offset, unsigned char* buffer, std::size_t count, std::size_t& got) {
    got = 0;
    if (streams().useOf(handle) == Use::Input && faultAt(FaultPoint::InputRead)) {
        const std::int64_t readable = readableFrom(offset, count);
        if (readable < 0) return false;
        count = static_cast<std::size_t>(readable);
    }
    return os::readSomeAt(handle, offset, buffer, count, got);
}

bool writeSome(Handle handle, const unsigned char* buffer, std::size_t count, std::size_t& written) {
    written = 0;
    if (streams().useOf(handle) != Use::ReadWrite) return os::writeSome(handle, buffer, count, written);
    if (faultOnceAt(FaultPoint::Write) || faultAtTime(FaultPoint::ThirdWrite, 3)) return false;
    // Cut after every check, just before the bytes go out.
    if (faultOnceAt(FaultPoint::ShrinkInWrite)) static_cast<void>(os::truncate(handle, 100));
    const bool shortWrite = faultOnceAt(FaultPoint::ShortWrite);
    if (!shortWrite && !(faultAt(FaultPoint::SlowWrite) && count > 1))
        return os::writeSome(handle, buffer, count, written);
    // The first half reaches the file; then the rest fails (a short write),
    // or follows a second later, leaving time for a test to interrupt the
    // program mid-block.
    const std::size_t half = count / 2;
    if (!writeFully(handle, buffer, half, written) || shortWrite) return false;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::size_t rest = 0;
    const bool ok = writeFully(handle, buffer + half, count - half, rest);
    written += rest;
    return ok;
}

bool writeAtEnd(Handle handle, std::int64_t end, const unsigned char* buffer, std::size_t count,
                std::size_t& written) {
    written = 0;
    if (streams().useOf(handle) == Use::Log) {
        if (faultAt(FaultPoint::LogWrite)) return false;
        // Half of the line is written.
        if (faultAt(FaultPoint::LogShortWrite)) count /= 2;
    }
    return os::writeAtEnd(handle, end, buffer, count, written);
}

bool seek(Handle handle, std::int64_t offset) {
    if (streams().useOf(handle) == Use::ReadWrite && faultAt(FaultPoint::Seek)) return false;
    return os::seek(handle, offset);
}

FileIdentity identity(Handle handle) {
    if (streams().useOf(handle) == Use::ReadWrite && faultAt(FaultPoint::ReadWriteIdentity)) return FileIdentity{};
    return os::identity(handle);
}

Reservation reserve(Handle handle, std::int64_t offset, std::size_t count) {
    if (faultAt(FaultPoint::Reserve)) return Reservation::NoSpace;
    // As a program that ignores the lock might, right before the write.
    if (faultOnceAt(FaultPoint::ShrinkBeforeWrite)) static_cast<void>(os::truncate(handle, 100));
    return os::reserve(handle, offset, count);
}

bool sync(Handle handle) {
    if (streams().useOf(handle) == Use::ReadWrite && faultOnceAt(FaultPoint::Sync)) return false;
    return os::sync(handle);
}

// The read fault is one of reads: a target it is armed for is read, never
// mapped.
Handle openMapping(Handle file) {
    if (faultAt(FaultPoint::InputRead)) return noHandle;
    const Handle mapping = os::openMapping(file);
    if (mapping != noHandle) streams().map(mapping, file);
    return mapping;
}

void closeMapping(Handle file, Handle mapping) {
    streams().unmap(mapping);
    os::closeMapping(file, mapping);
}

// The cut leaves the first MiB: the window's pages behind it are no longer
// the file's (all of them, or those from the middle on, as the reads before
// took more or less).
MappedWindow mapWindow(Handle mapping, std::int64_t offset, std::size_t size) {
    const MappedWindow window = os::mapWindow(mapping, offset, size);
    if (window.base && faultOnceAt(FaultPoint::ShrinkMapped))
        static_cast<void>(os::cutShortByName(streams().find(streams().fileOf(mapping)).path, 1 << 20));
    return window;
}

bool setPermissions(Handle file, const std::string& path, std::uint32_t stored) {
    return !faultAt(FaultPoint::MakeWritable) && os::setPermissions(file, path, stored);
}

// A target without its owner's write bit counts as one this user may not
// make writable, as for a user who does not own it.
WriteRight mayMakeWritable(Handle file, const std::string& path, const Permissions& now, std::string& why) {
    if (faultAt(FaultPoint::DenyReadOnly) && (now.bits & ownerWriteBit) == 0) return WriteRight::Denied;
    return os::mayMakeWritable(file, path, now, why);
}

Listing openListing(const std::string& folder, NameForm form, ErrorCode& error) {
    return os::openListing(folder, form, error);
}

// An input/output error after the listing's first entry.
ListStep nextEntry(Listing listing, DirEntry& entry, ErrorCode& error) {
    if (streams().countEntry(listing) > 1 && faultAt(FaultPoint::DirectoryRead)) {
        error = os::ioError();
        return ListStep::Failed;
    }
    return os::nextEntry(listing, entry, error);
}

void closeListing(Listing listing) {
    streams().endListing(listing);
    os::closeListing(listing);
}

}  // namespace faulty

}  // namespace vpatcher
