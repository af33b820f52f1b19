#include "platform/text_file.h"

#include "platform/windows/file_handle.h"

#include <windows.h>

TextFile::~TextFile() { close(); }

bool TextFile::open(const std::string& path) {
    close();
    std::intptr_t handle = windows::openRegular(path, GENERIC_READ);
    if (handle == -1) return false;
    handle_ = handle;
    length_ = position_ = 0;
    last_ = endOfInput;
    line_ = 1;
    putBack_ = ended_ = failed_ = false;
    return true;
}

void TextFile::close() {
    windows::closeQuietly(handle_);
    handle_ = -1;
}

bool TextFile::fill() {
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer_, sizeof buffer_, &got, nullptr)) failed_ = true;
    if (failed_ || got == 0) {
        ended_ = true;
        return false;
    }
    length_ = got;
    position_ = 0;
    return true;
}

int TextFile::get() {
    if (putBack_) {
        putBack_ = false;
        if (last_ == '\n') ++line_;
        return last_;
    }
    for (;;) {
        if (handle_ < 0) failed_ = ended_ = true;  // never opened: nothing to read
        if (ended_) return last_ = endOfInput;
        if (position_ == length_ && !fill()) return last_ = endOfInput;
        unsigned char c = buffer_[position_++];
        if (c == '\r') continue;
        if (c == 26) {
            ended_ = true;
            return last_ = endOfInput;
        }
        if (c == '\n') ++line_;
        return last_ = c;
    }
}

void TextFile::unget() {
    if (last_ == endOfInput || putBack_) return;
    putBack_ = true;
    if (last_ == '\n') --line_;
}

void TextFile::ignoreLine(std::size_t count, std::string* dropped) {
    for (std::size_t i = 0; i < count; ++i) {
        int c = get();
        if (c == endOfInput || c == '\n') return;
        if (dropped) dropped->push_back(static_cast<char>(c));
    }
}
