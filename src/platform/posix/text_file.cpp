/*
 * Supplies a text reader with blocks of bytes: open drops any earlier file and resets the reading
 * state, and fill overwrites the buffer, so its bytes must be used up first.
 */
#include "platform/text_file.h"

#include "platform/posix/file_handle.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

TextFile::~TextFile() { close(); }

bool TextFile::open(const std::string& path) {
    close();
    int fd = posix::openRegular(path, O_RDONLY);
    if (fd < 0) return false;
    handle_ = fd;
    length_ = position_ = 0;
    last_ = endOfInput;
    line_ = 1;
    putBack_ = ended_ = failed_ = false;
    return true;
}

void TextFile::close() {
    posix::closeQuietly(static_cast<int>(handle_));
    // With -1 here a second close, such as the destructor's, does nothing.
    handle_ = -1;
}

bool TextFile::fill() {
    for (;;) {
        ssize_t got = ::read(static_cast<int>(handle_), buffer_, sizeof buffer_);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failed_ = true;
        // End and error both set ended_; failed_ tells them apart.
        if (got <= 0) {
            ended_ = true;
            return false;
        }
        length_ = static_cast<std::size_t>(got);
        position_ = 0;
        return true;
    }
}
