#include "scan/scan_feed.h"

#include <algorithm>
#include <cstring>

namespace vpatcher {

namespace {

constexpr std::size_t firstReadBytes = 4096;
constexpr std::size_t readAlignment = 4096;
// Reads the source suggests are taken within these bounds.
constexpr std::size_t smallestChunkBytes = 65536;
constexpr std::size_t largestChunkBytes = 8u << 20;

// A view at least one chunk long always holds a whole block.
static_assert(smallestChunkBytes >= 2 * 32767, "a chunk must hold a block of the largest LENGTH");

std::size_t chunkBytesFor(const ByteSource& source) {
    const std::size_t suggested = std::clamp(source.preferredReadBytes(), smallestChunkBytes, largestChunkBytes);
    return suggested / readAlignment * readAlignment;
}

}  // namespace

ScanFeed::ScanFeed(ByteSource& source, std::int64_t start, std::size_t blockLength, std::size_t padding)
    : source_(source),
      start_(start),
      padding_(padding),
      chunkBytes_(chunkBytesFor(source)),
      readSize_(firstReadBytes) {
    // Reads go to an aligned area; the bytes kept from the previous read sit
    // right before it. Reads into an aligned buffer copy faster.
    const std::size_t keepCapacity = (blockLength + readAlignment - 1) / readAlignment * readAlignment;
    storage_.reset(new unsigned char[readAlignment + keepCapacity + chunkBytes_ + padding_]);
    const std::uintptr_t raw = reinterpret_cast<std::uintptr_t>(storage_.get());
    readArea_ = storage_.get() + (readAlignment - raw % readAlignment) % readAlignment + keepCapacity;
    data_ = readArea_;
}

FedBytes ScanFeed::next(std::int64_t from) {
    // A whole chunk read without settling the scan: views from here on,
    // where the source has them.
    if (!viewsTried_ && lastRead_ == chunkBytes_) viewsTried_ = viewing_ = true;
    const std::size_t searched = static_cast<std::size_t>(from - position_);
    if (viewing_) {
        position_ = from;
        if (view()) return {data_, held_, position_, true, false, false};
        viewing_ = false;
        data_ = readArea_;
        held_ = 0;
    } else {
        // The bytes from `from` on wait, before the read area, for the blocks
        // that straddle into the next read.
        held_ -= searched;
        std::memmove(readArea_ - held_, data_ + searched, held_);
        data_ = readArea_ - held_;
        position_ = from;
    }
    return read();
}

bool ScanFeed::view() {
    const SourceView view = source_.viewAt(start_ + position_, chunkBytes_);
    if (view.data == nullptr || view.count < chunkBytes_) return false;
    data_ = view.data;
    held_ = view.count;
    return true;
}

FedBytes ScanFeed::read() {
    const std::int64_t at = start_ + position_ + static_cast<std::int64_t>(held_);
    std::size_t size = readSize_;
    // Past the first reads, a read ends at a multiple of the alignment in the
    // source, so that the next one begins at one: its copy from the system's
    // cache into the aligned area is then aligned too, which on some
    // processors is several times as fast.
    if (viewsTried_ && at > 0) size -= static_cast<std::size_t>(at % static_cast<std::int64_t>(readAlignment));
    const SourceRead got = source_.readAt(at, readArea_, size);
    FedBytes bytes;
    if (got.failed) {
        bytes.failed = true;
        return bytes;
    }
    held_ += got.count;
    lastRead_ = got.count;
    readSize_ = std::min(2 * readSize_, chunkBytes_);
    std::memset(readArea_ + got.count, 0, padding_);  // behind the bytes held
    return {data_, held_, position_, false, got.count < size, false};
}

}  // namespace vpatcher
