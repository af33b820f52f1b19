#include "patch/held_installation.h"

#include "platform/file_attributes.h"

namespace vpatcher {

bool HeldInstallation::putBackBytes() {
    const std::int64_t offset = record_.offset;
    const std::size_t length = record_.before.size();
    const std::int64_t end = offset + static_cast<std::int64_t>(length);
    if (!file_.isOpen() && (!file_.open(target_.native) || !file_.identity().sameFileAs(record_.identity)))
        return false;
    const std::int64_t now = file_.currentSize();
    bool back = now >= 0;
    if (back && now < record_.size && now == end) {
        // Cut short under the write, which grew it again: the bytes we
        // wrote go, the rest is the other program's doing.
        back = file_.truncate(offset);
    } else if (back && now >= end) {
        back = file_.seek(offset) && file_.write(record_.before.data(), length) == length;
        if (!back) {
            // A write that failed may have changed nothing, or only what it
            // is now putting back: what the block holds tells.
            back = file_.seek(offset) && file_.read(readBack_.data(), length) == length &&
                   readBack_ == record_.before;
        }
    }
    return back && file_.sync();
}

void HeldInstallation::putBack() {
    if (!putBackBytes()) pending_.keep();
    file_.close();
    // Bits a revert set go back with the bytes.
    if (bitsChanged_ && !restorePermissionBits(*current_, target_.native, record_.mode)) pending_.keep();
}

WriteOutcome HeldInstallation::run(PatchSet& set, RunSink& sink, std::uint32_t modeAfter,
                                   std::optional<RunEnd>& recordStop, InputFile& current,
                                   const std::optional<std::uint32_t>& mode, bool grouped) {
    current_ = &current;
    const std::int64_t offset = record_.offset;
    const std::size_t length = record_.before.size();
    readBack_.assign(length, 0);  // once the block is written, only the record line asks for memory
    // The block must hold exactly what the rollback record keeps, the
    // variable positions included.
    if (!file_.identity().sameFileAs(record_.identity) || file_.currentSize() != record_.size ||
        !file_.seek(offset) || file_.read(readBack_.data(), length) != length || readBack_ != record_.before)
        return WriteOutcome::Changed;
    // Storage for the whole block first, never beyond the file's end: a
    // hole of a sparse file on a full disk would otherwise take only part.
    if (file_.reserve(offset, length) == ReadWriteFile::Reservation::NoSpace) return WriteOutcome::Failed;
    // A program that ignores the lock may have cut the file meanwhile: a
    // write there would grow it back with a hole.
    if (file_.currentSize() != record_.size) return WriteOutcome::ChangedWhileWritten;
    if (!file_.seek(offset) || file_.write(record_.after.data(), length) != length || !file_.sync()) {
        putBack();
        return WriteOutcome::Failed;
    }
    if (file_.currentSize() != record_.size || !file_.seek(offset) ||
        file_.read(readBack_.data(), length) != length || readBack_ != record_.after) {
        putBack();
        return WriteOutcome::ChangedWhileWritten;
    }
    if (!file_.close()) {
        putBack();
        return WriteOutcome::Failed;
    }
    if (mode) {
        bitsChanged_ = true;
        if (!restorePermissionBits(current, target_.native, *mode)) {
            putBack();
            return WriteOutcome::Failed;
        }
    }
    if (grouped) {
        // The group records it, with the others, once they are all durable.
        pending_.keep();
        return WriteOutcome::Written;
    }
    try {
        recordStop = sink.recordChange(set, target_,
                                       InstalledBlock{offset, record_.found, record_.chosen, record_.before.data(),
                                                      record_.after.data(), length, record_.mode, modeAfter});
    } catch (...) {
        // Out of memory for the line: a change that is not recorded is not made.
        putBack();
        throw;
    }
    if (recordStop) {
        putBack();
        return WriteOutcome::RecordFailed;
    }
    // Left behind, the record would undo a recorded installation at the
    // next run: a block that cannot lose it goes back instead.
    if (!pending_.remove()) {
        putBack();
        return WriteOutcome::Failed;
    }
    return WriteOutcome::Written;
}

}  // namespace vpatcher
