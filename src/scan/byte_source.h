// Where a scan reads the bytes it searches: a file, or memory in tests and
// fuzzers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace vpatcher {

struct SourceRead {
    std::size_t count = 0;  // bytes delivered
    // The read failed: what lies behind the bytes delivered is unknown.
    // Otherwise fewer bytes than asked for mean that the data ended.
    bool failed = false;
};

// Bytes of the data seen in place (see ByteSource::viewAt).
struct SourceView {
    const unsigned char* data = nullptr;  // nullptr: no view here, read instead
    std::size_t count = 0;
};

// The data goes on for at least this many bytes behind every view, so that
// a search may read a little past a view's last byte (and ignore what it
// finds there).
constexpr std::size_t viewPadding = 64;

// The read size a source suggests when it knows of nothing better.
constexpr std::size_t defaultReadBytes = 65536;

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // Up to count bytes from offset on (counted from the start of the data).
    // An offset at or past the end delivers nothing and is no failure.
    virtual SourceRead readAt(std::int64_t offset, unsigned char* buffer, std::size_t count) = 0;

    // Optional: the data from offset on in place, without a copy, as many
    // bytes as the source holds at once and at least `minimum`; no view when
    // it cannot give that many (a source only in part in place, or the end
    // of the data close by: a view always has viewPadding bytes of the data
    // behind it). The view stays valid until the next call of viewAt or
    // readAt.
    virtual SourceView viewAt(std::int64_t /*offset*/, std::size_t /*minimum*/) { return {}; }
    // Whether a byte of a view handed out so far could not be read (the data
    // shrank under the view, or the device failed): what was seen through it
    // is not the data. Once true, it stays true.
    virtual bool viewFailed() { return false; }
    // Gives back the view handed out last, if any: it is not looked at again.
    virtual void dropView() {}

    // Optional: another source of the same data, looked at through its views
    // on another thread while this one is in use; nullptr when there is none.
    // Only its views count: its reads need not deliver anything.
    virtual std::unique_ptr<ByteSource> concurrentViews() { return nullptr; }
    // The data's size as the source knows it, which is where its views end
    // (viewPadding bytes before it); -1 when it does not know.
    virtual std::int64_t knownSize() const { return -1; }

    // The largest read that pays for this source: one that fits the
    // processor's cache while it is searched.
    virtual std::size_t preferredReadBytes() const { return defaultReadBytes; }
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

}  // namespace vpatcher
