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
        return last_;
    }
    for (;;) {
        if (ended_ || handle_ == -1) return last_ = endOfInput;
        if (position_ == length_ && !fill()) return last_ = endOfInput;
        unsigned char c = buffer_[position_++];
        if (c == '\r') continue;
        if (c == 26) {
            ended_ = true;
            return last_ = endOfInput;
        }
        return last_ = c;
    }
}

void TextFile::unget() {
    if (last_ != endOfInput) putBack_ = true;
}

void TextFile::ignoreLine(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        int c = get();
        if (c == endOfInput || c == '\n') return;
    }
}
