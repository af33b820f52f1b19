/*
 * Reads a file through a Windows handle one buffer at a time: open starts from an empty buffer,
 * and fill replaces the buffer's whole contents.
 */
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
    // failed_ stays set until the next open, and tells an error from a plain end.
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer_, sizeof buffer_, &got, nullptr)) failed_ = true;
    if (failed_ || got == 0) {
        ended_ = true;
        return false;
    }
    length_ = got;
    position_ = 0;
    return true;
}
