// What a revert plan reads: the change record's lines, and what each block
// it names holds now.
#pragma once

#include "analysis/report.h"
#include "check/revert_status.h"
#include "patch/change_line.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vpatcher {

// Every line of the record; false when it cannot be read, with why.
bool readChangeRecord(const std::string& path, std::vector<ReadChangeLine>& changes, std::string& fault);

// What a block holds now, as far as it can be read.
struct BlockRead {
    RevertStatus fault = RevertStatus::Holds;  // Missing, Short or Unreadable; Holds when read
    OpenCause cause;                           // Missing
    Bytes now;
    std::uint32_t bits = 0;  // the target's permission bits now
};

// The `length` bytes at `offset` of the file at `path`; a block beyond the
// end is short however far beyond it starts.
BlockRead readBlock(const std::string& path, std::int64_t offset, std::size_t length);

}  // namespace vpatcher
