// A target file as the scan's byte source.
#pragma once

#include "platform/binary_file.h"
#include "scan/byte_source.h"

#include <cstdint>

// Reads the open file through positioning and forward reads; positions only
// when a read does not go on where the last one ended. A failure of either
// is a failed read. The file must outlive the source.
class FileSource final : public ByteSource {
public:
    explicit FileSource(InputFile& file) : file_(file) {}

    SourceRead readAt(std::int64_t offset, unsigned char* buffer, std::size_t count) override;

private:
    InputFile& file_;
    std::int64_t position_ = -1;  // where the file stands; -1: unknown
};
