#include "platform/text_file.h"

// The reading rules, the same on every platform; opening, closing and
// filling the buffer are the platform's own.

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
