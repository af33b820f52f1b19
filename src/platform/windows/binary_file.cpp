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

bool writeAll(HANDLE handle, const unsigned char* buffer, std::size_t count) {
    while (count > 0) {
        std::size_t piece = count < pieceLimit ? count : pieceLimit;
        DWORD written = 0;
        if (!WriteFile(handle, buffer, static_cast<DWORD>(piece), &written, nullptr) || written == 0)
            return false;
        buffer += written;
        count -= written;
    }
    return true;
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
        // Lets the first 64 KiB through, so that a failure in the middle of
        // a scan can be shown.
        std::int64_t here = positionOf(handleOf(handle_));
        if (here < 0 || here >= 65536) {
            failed_ = true;
            return 0;
        }
        if (static_cast<std::size_t>(65536 - here) < count) count = static_cast<std::size_t>(65536 - here);
    }
    return readFully(handleOf(handle_), buffer, count, &ended_, &failed_);
}

int InputFile::readByte() {
    unsigned char byte;
    return read(&byte, 1) == 1 ? byte : -1;
}

void InputFile::clearState() { ended_ = failed_ = false; }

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

bool ReadWriteFile::write(const unsigned char* buffer, std::size_t count) {
    if (handle_ == -1 || faultAt(FaultPoint::Write)) return false;
    if (faultAt(FaultPoint::SlowWrite) && count > 1) {
        // Leaves time for a test to interrupt the program mid-block.
        std::size_t half = count / 2;
        if (!writeAll(handleOf(handle_), buffer, half)) return false;
        Sleep(1000);
        buffer += half;
        count -= half;
    }
    return writeAll(handleOf(handle_), buffer, count);
}

bool ReadWriteFile::sync() {
    if (handle_ == -1 || faultAt(FaultPoint::Sync)) return false;
    return FlushFileBuffers(handleOf(handle_)) != 0;
}

bool ReadWriteFile::close() {
    if (handle_ == -1) return true;
    HANDLE handle = handleOf(handle_);
    handle_ = -1;
    bool closed = CloseHandle(handle) != 0;
    return closed && !faultAt(FaultPoint::Close);
}
