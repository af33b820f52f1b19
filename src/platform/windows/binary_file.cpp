#include "platform/binary_file.h"

#include "platform/fault_injection.h"
#include "platform/windows/file_handle.h"

#include <windows.h>

namespace {

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// ReadFile and WriteFile take 32-bit counts; larger requests go in pieces.
constexpr std::size_t pieceLimit = 1u << 30;

// Reads until count bytes arrived, the file ended (returns with *ended set)
// or a failure (*failed set).
std::size_t readFully(HANDLE handle, unsigned char* buffer, std::size_t count, bool* ended, bool* failed) {
    std::size_t total = 0;
    while (total < count) {
        std::size_t piece = count - total < pieceLimit ? count - total : pieceLimit;
        DWORD got = 0;
        if (!ReadFile(handle, buffer + total, static_cast<DWORD>(piece), &got, nullptr)) {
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
std::size_t writeAll(HANDLE handle, const unsigned char* buffer, std::size_t count) {
    std::size_t total = 0;
    while (total < count) {
        std::size_t piece = count - total < pieceLimit ? count - total : pieceLimit;
        DWORD written = 0;
        bool ok = WriteFile(handle, buffer + total, static_cast<DWORD>(piece), &written, nullptr) != 0;
        total += written;
        if (!ok || written == 0) break;
    }
    return total;
}

FileIdentity identityOf(std::intptr_t handle) {
    FileIdentity identity;
    BY_HANDLE_FILE_INFORMATION info;
    if (handle != -1 && GetFileInformationByHandle(handleOf(handle), &info)) {
        identity.known = true;
        identity.volume = info.dwVolumeSerialNumber;
        identity.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    return identity;
}

// Test builds: with "trace" armed, names a completed step of the write on
// standard error, so that a test sees their order among the program's output.
void trace(const char* line) {
    if (!faultAt(FaultPoint::Trace)) return;
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (error != nullptr && error != INVALID_HANDLE_VALUE)
        WriteFile(error, line, static_cast<DWORD>(lstrlenA(line)), &written, nullptr);
}

bool seekTo(HANDLE handle, std::int64_t offset) {
    if (offset < 0) return false;
    LARGE_INTEGER target;
    target.QuadPart = offset;
    return SetFilePointerEx(handle, target, nullptr, FILE_BEGIN) != 0;
}

std::int64_t positionOf(HANDLE handle) {
    LARGE_INTEGER zero, here;
    zero.QuadPart = 0;
    return SetFilePointerEx(handle, zero, &here, FILE_CURRENT) ? here.QuadPart : -1;
}

}  // namespace

InputFile::~InputFile() { close(); }

bool InputFile::open(const std::string& path) {
    close();
    handle_ = windows::openRegular(path, GENERIC_READ);
    noteOpenFailure(path);
    ended_ = failed_ = false;
    return handle_ != -1;
}

bool InputFile::openToMakeWritable(const std::string& path) {
    close();
    // The read-only attribute does not keep a handle from changing the
    // attributes; an access control list may, and then the name serves.
    handle_ = windows::openRegular(path, GENERIC_READ | FILE_WRITE_ATTRIBUTES);
    ended_ = failed_ = false;
    return handle_ != -1 || open(path);
}

void InputFile::close() {
    windows::closeQuietly(handle_);
    handle_ = -1;
}

bool InputFile::seek(std::int64_t offset) {
    if (handle_ == -1 || !seekTo(handleOf(handle_), offset)) {
        failed_ = true;
        return false;
    }
    ended_ = false;
    return true;
}

std::size_t InputFile::read(unsigned char* buffer, std::size_t count) {
    if (handle_ == -1 || failed_ || count == 0) return 0;
    if (faultAt(FaultPoint::InputRead)) {
        // Lets the first 64 KiB through, then fails as a bad sector would: a
        // read across that point delivers the bytes before it and fails.
        std::int64_t here = positionOf(handleOf(handle_));
        if (here < 0 || here >= 65536) {
            failed_ = true;
            return 0;
        }
        if (static_cast<std::size_t>(65536 - here) < count) {
            std::size_t got = readFully(handleOf(handle_), buffer, static_cast<std::size_t>(65536 - here), &ended_, &failed_);
            if (!ended_) failed_ = true;
            return got;
        }
    }
    return readFully(handleOf(handle_), buffer, count, &ended_, &failed_);
}

int InputFile::readByte() {
    unsigned char byte;
    return read(&byte, 1) == 1 ? byte : -1;
}

void InputFile::clearState() { ended_ = failed_ = false; }

FileIdentity InputFile::identity() const { return identityOf(handle_); }

ReadWriteFile::~ReadWriteFile() { close(); }

bool ReadWriteFile::open(const std::string& path) {
    close();
    if (faultAt(FaultPoint::ReadWriteOpen)) return false;
    handle_ = windows::openRegular(path, GENERIC_READ | GENERIC_WRITE);
    return handle_ != -1;
}

bool ReadWriteFile::seek(std::int64_t offset) {
    if (faultAt(FaultPoint::Seek)) return false;
    return handle_ != -1 && seekTo(handleOf(handle_), offset);
}

std::size_t ReadWriteFile::read(unsigned char* buffer, std::size_t count) {
    if (handle_ == -1 || faultAt(FaultPoint::ReadWriteRead)) return 0;
    bool ended = false, failed = false;
    return readFully(handleOf(handle_), buffer, count, &ended, &failed);
}

std::size_t ReadWriteFile::write(const unsigned char* buffer, std::size_t count) {
    if (handle_ == -1 || faultAt(FaultPoint::Write)) return 0;
    std::size_t done = 0;
    bool shortWrite = faultOnceAt(FaultPoint::ShortWrite);
    if (shortWrite || (faultAt(FaultPoint::SlowWrite) && count > 1)) {
        std::size_t half = count / 2;
        done = writeAll(handleOf(handle_), buffer, half);
        // A short write: the first half reached the file, the rest fails.
        if (done < half || shortWrite) return done;
        // Leaves time for a test to interrupt the program mid-block.
        Sleep(1000);
    }
    done += writeAll(handleOf(handle_), buffer + done, count - done);
    if (done == count) trace("trace: write\n");
    return done;
}

// Windows reserves no storage for a range inside a file; a write that runs
// out of space fails and the block is put back.
ReadWriteFile::Reservation ReadWriteFile::reserve(std::int64_t offset, std::size_t) {
    if (handle_ == -1 || offset < 0 || faultAt(FaultPoint::Reserve)) return Reservation::NoSpace;
    return Reservation::NotSupported;
}

bool ReadWriteFile::sync() {
    if (handle_ == -1 || faultAt(FaultPoint::Sync)) return false;
    if (!FlushFileBuffers(handleOf(handle_))) return false;
    trace("trace: sync\n");
    return true;
}

FileIdentity ReadWriteFile::identity() const {
    if (faultAt(FaultPoint::ReadWriteIdentity)) return FileIdentity{};
    return identityOf(handle_);
}

bool ReadWriteFile::close() {
    if (handle_ == -1) return true;
    HANDLE handle = handleOf(handle_);
    handle_ = -1;
    bool closed = CloseHandle(handle) != 0 && !faultAt(FaultPoint::Close);
    if (closed) trace("trace: close\n");
    return closed;
}
