// A target file as the scan's byte source.
#pragma once

#include "platform/binary_file.h"
#include "scan/byte_source.h"

#include <cstdint>
#include <memory>

namespace vpatcher {

// Reads the open file at positions, and shows a large file's bytes in
// place through a mapping, a window at a time. A failed read, and a page
// of a window that could not be read, is a failure. The file must outlive
// the source.
class FileSource final : public ByteSource {
public:
    explicit FileSource(InputFile& file) : file_(file), mapping_(file) {}

    SourceRead readAt(std::int64_t offset, unsigned char* buffer, std::size_t count) override;
    SourceView viewAt(std::int64_t offset, std::size_t minimum) override;
    bool viewFailed() override { return mapping_.failed(); }
    void dropView() override { mapping_.release(); }
    std::size_t preferredReadBytes() const override { return cacheFittingReadBytes(); }
    std::unique_ptr<ByteSource> concurrentViews() override;
    std::int64_t knownSize() const override { return file_.sizeAtOpen(); }

private:
    InputFile& file_;
    InputMapping mapping_;
};

}  // namespace vpatcher
