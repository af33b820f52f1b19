#include "platform/console.h"

#include "platform/os_console.h"

namespace vpatcher {

// The rules of the dialogue's streams, the same on every platform; writing,
// reading and asking what a stream is are the platform's own.

namespace {

constexpr std::size_t outputCapacity = 4096;

constexpr std::string_view outputFailure = "Unable to write to standard output\n";

struct OutputState {
    std::string pending;  // as it goes out, line ends included
    int terminal = -1;    // -1 until asked
    bool failed = false;  // reported once; what follows is dropped
};

OutputState& output() {
    static OutputState state;
    return state;
}

os::InputBytes& input() {
    static os::InputBytes bytes;
    return bytes;
}

// Writes everything; false when the text could not be written whole.
bool writeWhole(os::StandardStream stream, const char* data, std::size_t size) {
    while (size > 0) {
        std::size_t written = 0;
        if (!os::writeSome(stream, data, size, written) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

// Standard error is written at once, unbuffered.
bool writeErrorText(std::string_view text) {
    std::string out;
    os::appendOutputText(out, text);
    return writeWhole(os::StandardStream::Error, out.data(), out.size());
}

// Writes the pending output; on failure reports it, once, and drops it.
// False when standard output has failed, now or before.
bool flushPending() {
    OutputState& out = output();
    if (!out.failed && !out.pending.empty() &&
        !writeWhole(os::StandardStream::Output, out.pending.data(), out.pending.size())) {
        out.failed = true;
        // Standard error has nowhere else to report its own failure.
        static_cast<void>(writeErrorText(outputFailure));
    }
    out.pending.clear();
    return !out.failed;
}

// Asked once: whether every output goes out at once.
bool outputIsTerminal() {
    OutputState& out = output();
    if (out.terminal < 0) out.terminal = os::outputIsTerminal() ? 1 : 0;
    return out.terminal == 1;
}

}  // namespace

namespace console {

bool secureStandardStreams() { return os::secureStandardStreams(); }

void flush() { static_cast<void>(flushPending()); }

bool finish() { return flushPending(); }

bool outputFailed() { return output().failed; }

void write(std::string_view text) {
    OutputState& out = output();
    if (out.failed) return;
    os::appendOutputText(out.pending, text);
    if (outputIsTerminal() || out.pending.size() >= outputCapacity) flush();
}

void endLine() {
    os::appendOutputText(output().pending, "\n");
    flush();
}

void writeError(std::string_view text) {
    // A failure of standard output met here is reported before this
    // message, which is still written whole.
    static_cast<void>(flushPending());
    static_cast<void>(writeErrorText(text));
}

bool writeErrorBytes(std::string_view bytes) {
    return writeWhole(os::StandardStream::Error, bytes.data(), bytes.size());
}

int readChar() {
    // Nobody can see a question that did not reach standard output: no
    // answer is awaited then.
    if (!flushPending()) return -1;
    return os::nextChar(input());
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

}  // namespace vpatcher
