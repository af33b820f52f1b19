/*
 * Turns raw bytes into characters: get() draws on the read-ahead buffer, which calls readPiece()
 * when it runs dry. unget() moves nothing in the buffer but flags last_ for the next get(), so one
 * character at most can be put back. The end goes into last_ too, and unget() then does nothing.
 */
#include "platform/text_file.h"

#include "platform/os_file.h"

namespace vpatcher {

// The reading rules, the same on every platform; the system calls
// underneath are the platform's own.

TextFile::~TextFile() { close(); }

bool TextFile::open(const std::string& path) {
    close();
    os::Handle handle = os::openRegular(path, os::Access::Read);
    if (handle == os::noHandle) return false;
    handle_ = handle;
    buffer_.reset();
    last_ = endOfInput;
    line_ = 1;
    putBack_ = failed_ = false;
    return true;
}

void TextFile::close() {
    os::closeQuietly(handle_);
    handle_ = os::noHandle;
}

std::size_t TextFile::readPiece(unsigned char* buffer, std::size_t size) {
    std::size_t got = 0;
    // The buffer sees 0 bytes both at the end and after a failure; failed_ alone tells them apart.
    if (!os::readSome(handle_, buffer, size, got)) failed_ = true;
    return got;
}

int TextFile::get() {
    if (putBack_) {
        putBack_ = false;
        if (last_ == '\n') ++line_;
        return last_;
    }
    auto read = [this](unsigned char* buffer, std::size_t size) { return readPiece(buffer, size); };
    for (;;) {
        if (handle_ < 0) {  // never opened: nothing to read
            failed_ = true;
            buffer_.end();
        }
        int c = buffer_.next(read);
        if (c < 0) return last_ = endOfInput;
        if (c == '\r') continue;
        if (c == 26) {
            // Without this the next get() would read on past the mark.
            buffer_.end();
            return last_ = endOfInput;
        }
        if (c == '\n') ++line_;
        return last_ = c;
    }
}

void TextFile::unget() {
    if (last_ == endOfInput || putBack_) return;
    putBack_ = true;
    // get() counts this line break again when it returns it.
    if (last_ == '\n') --line_;
}

void TextFile::ignoreLine(std::size_t count, std::string* dropped) {
    for (std::size_t i = 0; i < count; ++i) {
        int c = get();
        if (c == endOfInput || c == '\n') return;
        if (dropped) dropped->push_back(static_cast<char>(c));
    }
}

}  // namespace vpatcher
