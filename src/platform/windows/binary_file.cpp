#include "platform/os_file.h"

#include "platform/windows/file_handle.h"
#include "platform/windows/wide_text.h"

#include <windows.h>
#include <winternl.h>

namespace vpatcher {

namespace {

using windows::handleOf;

// ReadFile and WriteFile take 32-bit counts; larger requests go in pieces.
constexpr std::size_t pieceLimit = 1u << 30;

DWORD pieceOf(std::size_t count) { return static_cast<DWORD>(count < pieceLimit ? count : pieceLimit); }

}  // namespace

namespace os {

// The size only: GetFileInformationByHandle asks for the volume's serial as
// well, which Wine answers through its mount manager in another process, a
// cost paid by every template, mask and target of every instance search.
// The identity is asked for where it is needed.
Handle openRegular(const std::string& path, Access access, FileFacts* facts) {
    const Handle handle =
        windows::openRegular(path, access == Access::ReadWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ);
    LARGE_INTEGER size;
    if (handle != noHandle && facts && GetFileSizeEx(handleOf(handle), &size)) facts->size = size.QuadPart;
    return handle;
}

// The read-only attribute does not keep a handle from changing the
// attributes; an access control list may, and then the name serves.
Handle openToChangeAttributes(const std::string& path) {
    return windows::openRegular(path, GENERIC_READ | FILE_WRITE_ATTRIBUTES);
}

Handle createNew(const std::string& path) {
    std::wstring wide = windows::widePath(path);
    if (wide.empty()) return noHandle;
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? noHandle : reinterpret_cast<Handle>(handle);
}

Handle openAppending(const std::string& path) {
    const std::wstring wide = windows::widePath(path);
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return noHandle;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return noHandle;
    }
    return reinterpret_cast<Handle>(file);
}

bool openFailedInUse() {
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

void closeQuietly(Handle handle) { windows::closeQuietly(handle); }

bool close(Handle handle) { return CloseHandle(handleOf(handle)) != 0; }

bool readSome(Handle handle, unsigned char* buffer, std::size_t count, std::size_t& got) {
    DWORD result = 0;
    bool ok = ReadFile(handleOf(handle), buffer, pieceOf(count), &result, nullptr) != 0;
    got = ok ? result : 0;
    return ok;
}

// A move of the file pointer and a plain read: under Wine a read with an
// offset given costs a round trip to its server on every call, the move
// does not. Reads on one handle come from one thread at a time.
bool readSomeAt(Handle handle, std::int64_t offset, unsigned char* buffer, std::size_t count, std::size_t& got) {
    got = 0;
    LARGE_INTEGER at;
    at.QuadPart = offset;
    if (!SetFilePointerEx(handleOf(handle), at, nullptr, FILE_BEGIN)) return false;
    return readSome(handle, buffer, count, got);
}

bool writeSome(Handle handle, const unsigned char* buffer, std::size_t count, std::size_t& written) {
    DWORD result = 0;
    bool ok = WriteFile(handleOf(handle), buffer, pieceOf(count), &result, nullptr) != 0;
    written = result;
    return ok;
}

// One write at the offset given, in one piece.
bool writeAtEnd(Handle handle, std::int64_t end, const unsigned char* buffer, std::size_t count, std::size_t& written) {
    written = 0;
    if (count > pieceLimit) return false;
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(end));
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(end) >> 32);
    DWORD result = 0;
    const bool ok = WriteFile(handleOf(handle), buffer, static_cast<DWORD>(count), &result, &at) != 0;
    written = result;
    return ok;
}

bool seek(Handle handle, std::int64_t offset) {
    LARGE_INTEGER target;
    target.QuadPart = offset;
    return SetFilePointerEx(handleOf(handle), target, nullptr, FILE_BEGIN) != 0;
}

std::int64_t position(Handle handle) {
    LARGE_INTEGER zero, here;
    zero.QuadPart = 0;
    return SetFilePointerEx(handleOf(handle), zero, &here, FILE_CURRENT) ? here.QuadPart : -1;
}

// The number that GetFileInformationByHandle gives as the file index.
bool fileNumber(Handle handle, std::uint64_t& number) {
    IO_STATUS_BLOCK status;
    FILE_INTERNAL_INFORMATION internal;
    if (NtQueryInformationFile(handleOf(handle), &status, &internal, sizeof internal, FileInternalInformation) != 0)
        return false;
    number = static_cast<std::uint64_t>(internal.IndexNumber.QuadPart);
    return true;
}

FileIdentity identity(Handle handle) {
    FileIdentity identity;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(handleOf(handle), &info)) {
        identity.known = true;
        identity.volume = info.dwVolumeSerialNumber;
        identity.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    return identity;
}

std::int64_t currentSize(Handle handle) {
    LARGE_INTEGER size;
    return GetFileSizeEx(handleOf(handle), &size) ? size.QuadPart : -1;
}

bool truncate(Handle handle, std::int64_t size) {
    LARGE_INTEGER target;
    target.QuadPart = size;
    return SetFilePointerEx(handleOf(handle), target, nullptr, FILE_BEGIN) != 0 &&
           SetEndOfFile(handleOf(handle)) != 0;
}

std::uint32_t permissionBits(Handle handle) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handleOf(handle), &info)) return 0;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444u : 0666u;
}

// The last byte a 64-bit offset can name: no data ever lies there, so the
// lock keeps other runs out without keeping our own writes from the block.
LockAttempt tryLockExclusive(Handle handle) {
    OVERLAPPED at = {};
    at.Offset = 0xFFFFFFFEu;
    at.OffsetHigh = 0x7FFFFFFFu;
    if (LockFileEx(handleOf(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return LockAttempt::Locked;
    const DWORD error = GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockAttempt::Busy : LockAttempt::Unsupported;
}

// Windows reserves no storage for a range inside a file; a write that runs
// out of space fails and the block is put back.
Reservation reserve(Handle, std::int64_t, std::size_t) {
    return Reservation::NotSupported;
}

bool sync(Handle handle) { return FlushFileBuffers(handleOf(handle)) != 0; }

std::string lastErrorText() { return windows::systemText(GetLastError()); }

ErrorCode lastError() { return GetLastError(); }

void clearLastError() { SetLastError(ERROR_SUCCESS); }

std::string errorText(ErrorCode error) { return windows::systemText(error); }

ErrorCode ioError() { return ERROR_IO_DEVICE; }

}  // namespace os

}  // namespace vpatcher
