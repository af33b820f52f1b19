#include "platform/os_environment.h"

#include "platform/windows/wide_text.h"

#include <windows.h>
#include <winternl.h>

// Declared by the driver kit's headers only.
extern "C" NTSTATUS NTAPI NtQueryFullAttributesFile(POBJECT_ATTRIBUTES attributes,
                                                    PFILE_NETWORK_OPEN_INFORMATION information);

namespace vpatcher {

namespace os {

namespace {

// Both count 100 ns from 1601.
std::int64_t nanoseconds(const LARGE_INTEGER& time) { return time.QuadPart * 100; }

}  // namespace

// The system's own query by name: GetFileAttributesEx tells no change time,
// and a file rewritten with its last write time set back would pass for
// unchanged. The file's number and volume come only through an open.
FileStatus fileStatus(const std::string& path) {
    const std::wstring wide = windows::widePath(path);
    UNICODE_STRING name;
    if (wide.empty() || !RtlDosPathNameToNtPathName_U(wide.c_str(), &name, nullptr, nullptr)) return FileStatus{};
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    FILE_NETWORK_OPEN_INFORMATION info;
    const NTSTATUS result = NtQueryFullAttributesFile(&attributes, &info);
    RtlFreeUnicodeString(&name);
    if (result != 0) return FileStatus{};
    FileStatus status;
    status.known = true;
    status.kind = info.FileAttributes;
    status.size = info.EndOfFile.QuadPart;
    status.modified = nanoseconds(info.LastWriteTime);
    status.changed = nanoseconds(info.ChangeTime);
    return status;
}

std::int64_t fileClockNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    LARGE_INTEGER time;
    time.LowPart = now.dwLowDateTime;
    time.HighPart = static_cast<LONG>(now.dwHighDateTime);
    return nanoseconds(time);
}

}  // namespace os

}  // namespace vpatcher
