// Where a scan reads the bytes it searches: a file, or memory in tests and
// fuzzers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

struct SourceRead {
    std::size_t count = 0;  // bytes delivered
    // The read failed: what lies behind the bytes delivered is unknown.
    // Otherwise fewer bytes than asked for mean that the data ended.
    bool failed = false;
};

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Up to count bytes from offset on (counted from the start of the data).
    // An offset at or past the end delivers nothing and is no failure.
    virtual SourceRead readAt(std::int64_t offset, unsigned char* buffer, std::size_t count) = 0;
};

// Bytes held in memory, which must outlive the source.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const unsigned char> data) : data_(data) {}

    SourceRead readAt(std::int64_t offset, unsigned char* buffer, std::size_t count) override {
        if (offset < 0) return {0, true};
        const std::size_t from = std::min(static_cast<std::size_t>(offset), data_.size());
        const std::size_t got = std::min(count, data_.size() - from);
        if (got > 0) std::memcpy(buffer, data_.data() + from, got);
        return {got, false};
    }

private:
    std::span<const unsigned char> data_;
};
