// The bytes a scan searches, as they arrive: reads of growing size first,
// then the source's views where it has them, and reads again where it has
// none. Each step gives the bytes held from the first start position not
// yet searched on, with their position.
#pragma once

#include "scan/byte_source.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vpatcher {

struct FedBytes {
    const unsigned char* data = nullptr;
    std::size_t count = 0;      // bytes held from data on
    std::int64_t position = 0;  // of data[0], counted from the start offset
    bool viewed = false;        // a view of the source, not bytes read
    bool ended = false;         // read, and the data ends behind them
    bool failed = false;        // a read failed: nothing else holds
};

// Reads first, in growing sizes from 4 KiB (so that a hit near the start
// offset costs little) up to a chunk of the size the source suggests. Once a
// whole chunk was read, it takes views of at least a chunk where the source
// has them, each from the position asked on; where it has none it reads on,
// in reads that end at multiples of 4 KiB in the source.
class ScanFeed {
public:
    // blockLength: L, for the bytes kept between reads. padding: bytes
    // behind those held that may be read (zeros, after a read): at most
    // viewPadding.
    ScanFeed(ByteSource& source, std::int64_t start, std::size_t blockLength, std::size_t padding);

    // The bytes from position `from` on (counted from the start offset, at
    // or behind the position of the bytes given last), with what follows
    // them. Bytes read before that are kept, and the next read goes behind
    // them; a view begins at `from`.
    FedBytes next(std::int64_t from);

    // Gives the view handed out last back to the source.
    void dropView() { source_.dropView(); }

    std::size_t chunkBytes() const { return chunkBytes_; }

private:
    FedBytes read();
    bool view();

    ByteSource& source_;
    const std::int64_t start_;
    const std::size_t padding_;
    const std::size_t chunkBytes_;
    std::unique_ptr<unsigned char[]> storage_;
    unsigned char* readArea_ = nullptr;  // aligned; bytes kept sit right before it
    const unsigned char* data_ = nullptr;
    std::size_t held_ = 0;
    std::int64_t position_ = 0;  // of data_[0]
    std::size_t readSize_;
    std::size_t lastRead_ = 0;  // bytes the last read delivered
    bool viewing_ = false;
    bool viewsTried_ = false;
};

}  // namespace vpatcher
