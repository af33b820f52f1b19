/*
 * Connects the standard streams to descriptors 0, 1 and 2, with bytes passing through unchanged in
 * both directions. secureStandardStreams has to run before other files are opened: a file opened
 * while descriptor 1 is closed could get that number, and printed text would land in it.
 */
#include "platform/os_console.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vpatcher {

namespace {

// Errors other than EBADF still mean that the descriptor exists.
bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

}  // namespace

namespace os {

// Retries after signals and waits on a descriptor left non-blocking by the
// caller's shell.
bool writeSome(StandardStream stream, const char* data, std::size_t size, std::size_t& written) {
    const int fd = stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
    written = 0;
    for (;;) {
        const ssize_t result = ::write(fd, data, size);
        if (result >= 0) {
            written = static_cast<std::size_t>(result);
            return true;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Sleeps without a time limit until the stream takes more, instead of spinning on
            // EAGAIN; an error on the stream also ends the wait, and the repeated write then
            // reports it.
            pollfd ready{fd, POLLOUT, 0};
            if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
        }
        return false;
    }
}

void appendOutputText(std::string& to, std::string_view text) { to.append(text); }

bool outputIsTerminal() { return ::isatty(STDOUT_FILENO) != 0; }

std::size_t readInput(unsigned char* buffer, std::size_t size) {
    for (;;) {
        ssize_t got = ::read(STDIN_FILENO, buffer, size);
        if (got < 0 && errno == EINTR) continue;
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
}

int nextChar(InputBytes& input) { return input.next(); }

bool secureStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (isOpen(fd)) continue;
        // The lower descriptors are open, so this one is the lowest free.
        int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // With 0 and 1 open and 2 closed, open gives 2; anything else means that it failed or the
        // number was taken meanwhile.
        if (opened != fd) {
            if (opened >= 0) ::close(opened);
            return false;
        }
    }
    return true;
}

}  // namespace os

}  // namespace vpatcher
