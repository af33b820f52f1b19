#include "platform/append_file.h"

#include "platform/fault_injection.h"
#include "platform/windows/wide_text.h"

#include "platform/windows/file_handle.h"

#include <windows.h>

namespace vpatcher {

namespace {

using windows::handleOf;

}  // namespace

AppendFile::~AppendFile() { close(); }

bool AppendFile::open(const std::string& path) {
    close();
    HANDLE file = CreateFileW(windows::widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return false;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return true;
}

namespace {

// Back to the former length, made durable: half a line would make every
// later line unreadable.
void cutBack(HANDLE file, LARGE_INTEGER former) {
    if (SetFilePointerEx(file, former, nullptr, FILE_BEGIN)) SetEndOfFile(file);
    FlushFileBuffers(file);
}

}  // namespace

bool AppendFile::appendLine(std::string_view line) {
    if (handle_ == -1 || faultAt(FaultPoint::LogWrite)) return false;
    HANDLE file = handleOf(handle_);
    LARGE_INTEGER former;
    if (!GetFileSizeEx(file, &former)) return false;
    std::string text;
    if (former.QuadPart > 0) {
        // A line cut short by an earlier run, or a record written by hand,
        // keeps its end: the new line is never glued to it.
        OVERLAPPED at = {};
        const std::uint64_t last = static_cast<std::uint64_t>(former.QuadPart - 1);
        at.Offset = static_cast<DWORD>(last);
        at.OffsetHigh = static_cast<DWORD>(last >> 32);
        char byte = '\n';
        DWORD got = 0;
        if (!ReadFile(file, &byte, 1, &got, &at) || got != 1) return false;
        if (byte != '\n') text.push_back('\n');
    }
    text.append(line);
    if (text.size() > 0x40000000) return false;
    // One write at the end, so that the line is whole or absent.
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(former.QuadPart));
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(former.QuadPart) >> 32);
    const DWORD wanted =
        static_cast<DWORD>(faultAt(FaultPoint::LogShortWrite) ? text.size() / 2 : text.size());
    DWORD written = 0;
    if (WriteFile(file, text.data(), wanted, &written, &at) && written == text.size() && FlushFileBuffers(file))
        return true;
    cutBack(file, former);
    return false;
}

void AppendFile::close() {
    if (handle_ != -1) CloseHandle(handleOf(handle_));
    handle_ = -1;
}

}  // namespace vpatcher
