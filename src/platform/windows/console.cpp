#include "platform/os_console.h"

#include <windows.h>

namespace vpatcher {

// Standard output and error are written in text mode, as Windows console
// programs write them: every line feed goes out as carriage return and line
// feed. Standard input is read in text mode too: a carriage return followed
// by a line feed arrives as the line feed alone.

namespace {

constexpr unsigned char endOfFileMark = 26;  // Ctrl+Z, typed at a console

bool isCharacterDevice(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR;
}

// A handle that refers to an open object. A process may be started without
// a standard handle (null), or with the value of one that was closed, which
// a file opened later could be given again.
bool isOpenHandle(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    SetLastError(NO_ERROR);
    return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

// A file handle that takes no writing: Wine gives a program started with a
// closed standard stream a folder's handle in its place, and a folder takes
// no writing. Wine answers no GetFileInformationByHandle for a file it was
// handed as a standard stream: the basic information is asked instead, or
// every redirected file would be taken for a closed stream.
bool isUnusableFile(HANDLE handle) {
    FILE_BASIC_INFO info;
    return GetFileType(handle) == FILE_TYPE_DISK &&
           (!GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info) ||
            (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
}

}  // namespace

namespace os {

// In pieces of 64 KiB at most.
bool writeSome(StandardStream stream, const char* data, std::size_t size, std::size_t& written) {
    written = 0;
    HANDLE handle = GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    const DWORD piece = size < 65536 ? static_cast<DWORD>(size) : 65536;
    DWORD result = 0;
    const bool ok = WriteFile(handle, data, piece, &result, nullptr) != 0;
    written = result;
    return ok;
}

void appendOutputText(std::string& to, std::string_view text) {
    for (char c : text) {
        if (c == '\n') to.push_back('\r');
        to.push_back(c);
    }
}

bool outputIsTerminal() { return isCharacterDevice(STD_OUTPUT_HANDLE); }

std::size_t readInput(unsigned char* buffer, std::size_t size) {
    HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    DWORD got = 0;
    // A pipe whose writer has gone reports ERROR_BROKEN_PIPE: the end too.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        !ReadFile(handle, buffer, static_cast<DWORD>(size), &got, nullptr))
        return 0;
    return got;
}

int nextChar(InputBytes& input) {
    // Asked once, at the first read.
    static const bool console = isCharacterDevice(STD_INPUT_HANDLE);
    int c = input.next();
    // At a console Ctrl+Z ends the input, as Ctrl+D does at a POSIX terminal.
    if (c == endOfFileMark && console) {
        input.end();
        return -1;
    }
    if (c != '\r') return c;
    // Whether a line feed follows may only show with the next piece of input.
    if (input.peek() != '\n') return '\r';
    input.next();
    return '\n';
}

bool secureStandardStreams() {
    const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (DWORD which : streams) {
        const HANDLE handle = GetStdHandle(which);
        if (isOpenHandle(handle) && !isUnusableFile(handle)) continue;
        // Kept open for the whole run, as a standard handle is.
        HANDLE nul = CreateFileW(L"NUL", which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (nul == INVALID_HANDLE_VALUE) return false;
        if (!SetStdHandle(which, nul)) {
            CloseHandle(nul);
            return false;
        }
    }
    return true;
}

}  // namespace os

}  // namespace vpatcher
