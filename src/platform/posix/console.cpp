#include "platform/console.h"

#include <cerrno>
#include <unistd.h>

namespace {

constexpr std::size_t outputCapacity = 4096;

struct OutputState {
    std::string pending;
    int terminal = -1;  // -1 until asked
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

// Writes everything, retrying after signals; a closed or failing stream
// drops the text, since the dialogue has nowhere else to report it.
void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

bool outputIsTerminal() {
    OutputState& out = output();
    if (out.terminal < 0) out.terminal = ::isatty(STDOUT_FILENO) ? 1 : 0;
    return out.terminal == 1;
}

}  // namespace

namespace console {

void flush() {
    OutputState& out = output();
    if (out.pending.empty()) return;
    writeAll(STDOUT_FILENO, out.pending.data(), out.pending.size());
    out.pending.clear();
}

void write(std::string_view text) {
    OutputState& out = output();
    out.pending.append(text);
    if (outputIsTerminal() || out.pending.size() >= outputCapacity) flush();
}

void endLine() {
    output().pending.push_back('\n');
    flush();
}

void writeError(std::string_view text) {
    flush();
    writeAll(STDERR_FILENO, text.data(), text.size());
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
