/*
 * Gathers what a revert plan compares, the record's parsed lines and a block's present bytes, and
 * hands each failure back as a value: text for the record, a status for a block.
 */
#include "check/revert_reads.h"

#include "analysis/shown_text.h"
#include "platform/binary_file.h"

namespace vpatcher {

bool readChangeRecord(const std::string& path, std::vector<ReadChangeLine>& changes, std::string& fault) {
    InputFile file;
    if (!file.open(path)) {
        fault = "cannot open change record " + shown(path, 200, false) +
                causeAside({file.openFailure(), file.openFailureText()});
        return false;
    }
    std::vector<unsigned char> buffer(65536);
    ChangeLineReader reader;
    while (std::size_t got = file.read(buffer.data(), buffer.size())) reader.feed(buffer.data(), got);
    if (file.failed()) {
        fault = "cannot read change record " + shown(path, 200, false);
        return false;
    }
    reader.finish();
    // The lines are moved out only after a complete read, so a failure above leaves `changes` as
    // the caller passed it.
    changes = std::move(reader.lines());
    return true;
}

BlockRead readBlock(const std::string& path, std::int64_t offset, std::size_t length) {
    BlockRead read;
    InputFile file;
    if (!file.open(path)) {
        read.fault = RevertStatus::Missing;
        read.cause = {file.openFailure(), file.openFailureText()};
        return read;
    }
    read.now.resize(length);
    const std::int64_t size = file.sizeAtOpen();
    // Subtracting instead of adding offset and length avoids overflow: with size 100, offset 90
    // and length 16, 10 bytes remain and the block is short. A negative size skips this test, and
    // the count read below decides.
    if (size >= 0 && (offset > size || static_cast<std::uint64_t>(size - offset) < length)) {
        read.fault = RevertStatus::Short;
        return read;
    }
    const bool positioned = file.seek(offset);
    const std::size_t got = positioned ? file.read(read.now.data(), length) : 0;
    if (file.failed() || !positioned)
        read.fault = RevertStatus::Unreadable;
    else if (got < length)
        read.fault = RevertStatus::Short;
    read.bits = file.permissionBits();
    return read;
}

}  // namespace vpatcher
