#include "platform/console.h"

#include "platform/process.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr std::size_t outputCapacity = 4096;

constexpr std::string_view outputFailure = "Unable to write to standard output\n";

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
};

OutputState& output() {
    static OutputState state;
    return state;
}

InputState& input() {
    static InputState state;
    return state;
}

// Writes everything, retrying after signals and waiting on a descriptor left
// non-blocking by the caller's shell; false when the text could not be
// written whole.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd ready{fd, POLLOUT, 0};
                if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
            }
            return false;
        }
        if (written == 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Writes the pending output; on failure reports it, once, and drops it.
// False when standard output has failed, now or before.
bool flushPending() {
    OutputState& out = output();
    if (!out.failed && !out.pending.empty() && !writeAll(STDOUT_FILENO, out.pending.data(), out.pending.size())) {
        out.failed = true;
        // Standard error has nowhere else to report its own failure.
        static_cast<void>(writeAll(STDERR_FILENO, outputFailure.data(), outputFailure.size()));
    }
    out.pending.clear();
    return !out.failed;
}

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

bool outputIsTerminal() {
    OutputState& out = output();
    if (out.terminal < 0) out.terminal = ::isatty(STDOUT_FILENO) ? 1 : 0;
    return out.terminal == 1;
}

}  // namespace

namespace console {

bool secureStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (isOpen(fd)) continue;
        // The lower descriptors are open, so this one is the lowest free.
        int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened >= 0) ::close(opened);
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
    out.pending.append(text);
    if (outputIsTerminal() || out.pending.size() >= outputCapacity) flush();
}

void endLine() {
    output().pending.push_back('\n');
    flush();
}

void writeError(std::string_view text) {
    // A failure of standard output met here ends the run at its next
    // output, after this message is complete.
    static_cast<void>(flushPending());
    static_cast<void>(writeAll(STDERR_FILENO, text.data(), text.size()));
}

void endLineError() { writeError("\n"); }

int readChar() {
    flush();
    InputState& in = input();
    while (in.position == in.length) {
        // The end of input is final: later prompts see it too.
        if (in.ended) return -1;
        ssize_t got = ::read(STDIN_FILENO, in.buffer, sizeof in.buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            in.ended = true;
            return -1;
        }
        in.length = static_cast<std::size_t>(got);
        in.position = 0;
    }
    return in.buffer[in.position++];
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
