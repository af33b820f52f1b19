// Bytes of a stream read ahead in pieces, for the text file and standard
// input. The end, once met, is final: nothing is read after it.
#pragma once

#include <cstddef>

namespace vpatcher {

class ReadBuffer {
public:
    // The next byte (0..255), or -1 at the end. read(buffer, size) is one
    // read of the stream, 0 at its end or after a failure.
    template <typename Read>
    int next(Read&& read) {
        if (position_ == length_ && !fill(read)) return -1;
        return bytes_[position_++];
    }
    // The byte next() returns next, or -1.
    template <typename Read>
    int peek(Read&& read) {
        if (position_ == length_ && !fill(read)) return -1;
        return bytes_[position_];
    }
    // Ends the stream here, for good.
    void end() {
        ended_ = true;
        position_ = length_;
    }
    bool ended() const { return ended_; }
    // For a new stream: nothing read, no end.
    void reset() {
        length_ = position_ = 0;
        ended_ = false;
    }

private:
    template <typename Read>
    bool fill(Read& read) {
        if (ended_) return false;
        std::size_t got = read(bytes_, sizeof bytes_);
        if (got == 0) {
            ended_ = true;
            return false;
        }
        length_ = got;
        position_ = 0;
        return true;
    }

    unsigned char bytes_[4096];
    std::size_t length_ = 0;
    std::size_t position_ = 0;
    bool ended_ = false;
};

}  // namespace vpatcher
