#include "platform/console.h"

#include "platform/process.h"

#include <windows.h>

// Standard output and error are written in text mode, as Windows console
// programs write them: every line feed goes out as carriage return and line
// feed. Standard input is read in text mode too: a carriage return followed
// by a line feed arrives as the line feed alone.

namespace {

constexpr std::size_t outputCapacity = 4096;
constexpr unsigned char endOfFileMark = 26;  // Ctrl+Z, typed at a console

constexpr std::string_view outputFailure = "Unable to write to standard output\r\n";

struct OutputState {
    std::string pending;
    int terminal = -1;    // -1 until asked
    bool failed = false;  // reported once; what follows is dropped
};

struct InputState {
    unsigned char buffer[4096];
    std::size_t length = 0;
    std::size_t position = 0;
    bool ended = false;
    int console = -1;  // -1 until asked
};

OutputState& output() {
    static OutputState state;
    return state;
}

InputState& input() {
    static InputState state;
    return state;
}

bool isCharacterDevice(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR;
}

void appendTranslated(std::string& to, std::string_view text) {
    for (char c : text) {
        if (c == '\n') to.push_back('\r');
        to.push_back(c);
    }
}

// Writes everything; false when the text could not be written whole.
bool writeAll(DWORD which, const char* data, std::size_t size) {
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    while (size > 0) {
        DWORD piece = size < 65536 ? static_cast<DWORD>(size) : 65536;
        DWORD written = 0;
        if (!WriteFile(handle, data, piece, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

// Writes the pending output; on failure reports it, once, and drops it.
// False when standard output has failed, now or before.
bool flushPending() {
    OutputState& out = output();
    if (!out.failed && !out.pending.empty() &&
        !writeAll(STD_OUTPUT_HANDLE, out.pending.data(), out.pending.size())) {
        out.failed = true;
        // Standard error has nowhere else to report its own failure.
        static_cast<void>(writeAll(STD_ERROR_HANDLE, outputFailure.data(), outputFailure.size()));
    }
    out.pending.clear();
    return !out.failed;
}

// A handle that refers to an open object. A process may be started without
// a standard handle (null), or with the value of one that was closed, which
// a file opened later could be given again.
bool isOpenHandle(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    SetLastError(NO_ERROR);
    return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

bool outputIsTerminal() {
    OutputState& out = output();
    if (out.terminal < 0) out.terminal = isCharacterDevice(STD_OUTPUT_HANDLE) ? 1 : 0;
    return out.terminal == 1;
}

// Refills the input buffer; false at the end of input, which is final.
bool fillInput(InputState& in) {
    if (in.ended) return false;
    HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    DWORD got = 0;
    // A pipe whose writer has gone reports ERROR_BROKEN_PIPE: the end too.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        !ReadFile(handle, in.buffer, sizeof in.buffer, &got, nullptr) || got == 0) {
        in.ended = true;
        return false;
    }
    in.length = got;
    in.position = 0;
    return true;
}

// The next byte as it arrived, or -1.
int rawByte(InputState& in) {
    if (in.position == in.length && !fillInput(in)) return -1;
    return in.buffer[in.position++];
}

}  // namespace

namespace console {

bool secureStandardStreams() {
    const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (DWORD which : streams) {
        if (isOpenHandle(GetStdHandle(which))) continue;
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

void flush() {
    if (!flushPending()) endProcess(2);
}

bool finish() { return flushPending(); }

void write(std::string_view text) {
    OutputState& out = output();
    if (out.failed) endProcess(2);
    appendTranslated(out.pending, text);
    if (outputIsTerminal() || out.pending.size() >= outputCapacity) flush();
}

void endLine() {
    output().pending.append("\r\n");
    flush();
}

void writeError(std::string_view text) {
    // A failure of standard output met here ends the run at its next
    // output, after this message is complete.
    static_cast<void>(flushPending());
    std::string translated;
    appendTranslated(translated, text);
    static_cast<void>(writeAll(STD_ERROR_HANDLE, translated.data(), translated.size()));
}

void endLineError() { writeError("\n"); }

int readChar() {
    flush();
    InputState& in = input();
    if (in.console < 0) in.console = isCharacterDevice(STD_INPUT_HANDLE) ? 1 : 0;
    int c = rawByte(in);
    // At a console Ctrl+Z ends the input, as Ctrl+D does at a POSIX terminal.
    if (c == endOfFileMark && in.console == 1) {
        in.ended = true;
        in.position = in.length;
        return -1;
    }
    if (c != '\r') return c;
    // Whether a line feed follows may only show with the next piece of input.
    if (in.position == in.length && !fillInput(in)) return '\r';
    if (in.buffer[in.position] != '\n') return '\r';
    ++in.position;
    return '\n';
}

std::string readLine(std::size_t maxChars) {
    std::string line;
    while (line.size() < maxChars) {
        int c = readChar();
        if (c < 0 || c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    return line;
}

}  // namespace console
