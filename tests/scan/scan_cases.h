// Generated scan cases for the comparison of the chunked scan with the
// window scan, and the helpers that build them.
#pragma once

#include "scan/block_search.h"
#include "scan/byte_source.h"

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vpatcher {

using Bytes = std::vector<unsigned char>;

struct ScanCase {
    std::string name;
    std::int16_t length = 1;
    std::int16_t variantCount = 0;
    Bytes mask;
    std::vector<Bytes> templates;
    Bytes data;
    std::int64_t start = 0;
};

struct CaseMaker {
    std::mt19937_64 random;

    explicit CaseMaker(std::uint64_t seed) : random(seed) {}

    std::size_t below(std::size_t bound) { return bound == 0 ? 0 : static_cast<std::size_t>(random() % bound); }
    bool chance(double share) { return std::uniform_real_distribution<double>(0, 1)(random) < share; }

    Bytes bytes(std::size_t count, const Bytes& alphabet) {
        Bytes result(count);
        for (unsigned char& byte : result) byte = alphabet[below(alphabet.size())];
        return result;
    }

    // Non-zero bytes (of any value) mark variable positions.
    Bytes mask(std::size_t length, double variableShare) {
        Bytes result(length, 0);
        for (unsigned char& byte : result)
            if (chance(variableShare)) byte = static_cast<unsigned char>(1 + below(255));
        return result;
    }
};

Bytes allBytes();
Bytes letters(const std::string& chosen);
Bytes periodic(const std::string& unit, std::size_t count, std::size_t phase = 0);

// Writes the template's fixed bytes at data[at...]; the variable positions
// keep the data's bytes. Nothing when the block does not fit.
void plant(Bytes& data, std::size_t at, const Bytes& pattern, const Bytes& mask);

// A case with `count` random templates over the alphabet.
ScanCase randomCase(CaseMaker& maker, const std::string& name, std::size_t length, std::size_t count,
                    const Bytes& alphabet, double variableShare);

// The case's variants in use, its mask and L, as the scan takes them.
BlockPatterns patternsOf(const ScanCase& c);

// Bytes in memory whose reads fail from byte failFrom on, as at a bad
// sector: a read across it delivers the bytes before it, then fails. Data
// that ends before failFrom never fails.
class FailingSource final : public ByteSource {
public:
    FailingSource(const Bytes& data, std::int64_t failFrom)
        : memory_(data), failFrom_(failFrom < static_cast<std::int64_t>(data.size()) ? failFrom : INT64_MAX) {}

    SourceRead readAt(std::int64_t offset, unsigned char* buffer, std::size_t count) override;

private:
    MemorySource memory_;
    std::int64_t failFrom_;
};

// Bytes in memory that the scan may also look at in place, in views of
// `window` bytes (fewer near the end, none within the last viewPadding
// bytes), as a mapped file shows them. Each view is a copy of its own, of
// exactly its bytes and the padding behind them, so that the address
// sanitizer catches a search that reads further. With failAtView >= 0, that
// view (counted from 0) shows other bytes than the data's and the source
// reports it, as a mapped page that could not be read. With failFrom >= 0,
// that byte cannot be read, as at a bad sector: a read across it fails, and
// every view holding it shows zeros from there on and is reported. Other threads' views
// (concurrentViews) are sources of the same kind over the same data.
class ViewSource final : public ByteSource {
public:
    ViewSource(const Bytes& data, std::size_t window, int failAtView = -1, std::int64_t failFrom = -1)
        : data_(data), memory_(data), window_(window), failAtView_(failAtView), failFrom_(failFrom) {}

    SourceRead readAt(std::int64_t offset, unsigned char* buffer, std::size_t count) override;
    SourceView viewAt(std::int64_t offset, std::size_t minimum) override;
    bool viewFailed() override { return failed_; }
    void dropView() override { view_.clear(); view_.shrink_to_fit(); }
    std::unique_ptr<ByteSource> concurrentViews() override {
        return std::make_unique<ViewSource>(data_, window_, -1, failFrom_);
    }
    std::int64_t knownSize() const override { return static_cast<std::int64_t>(data_.size()); }

    int views = 0;                  // views handed out
    std::int64_t firstViewAt = -1;  // offset of the first

private:
    const Bytes& data_;
    MemorySource memory_;
    std::size_t window_;
    int failAtView_;
    std::int64_t failFrom_;
    bool failed_ = false;
    Bytes view_;
};

}  // namespace vpatcher
