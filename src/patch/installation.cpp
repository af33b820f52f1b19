#include "patch/installation.h"

#include "patch/patch_files.h"
#include "patch/rollback_record.h"
#include "platform/file_attributes.h"
#include "platform/signal_guard.h"

#include <algorithm>
#include <chrono>

namespace vpatcher {

namespace {

// How long a target that another run holds is waited for.
constexpr std::chrono::milliseconds lockPatience{10000};

bool matchesAtFixedPositions(const PatchSet& set, const unsigned char* block, const Bytes& pattern) {
    for (std::size_t i = 0; i < set.mask.size(); ++i)
        if (set.mask[i] == 0 && block[i] != pattern[i]) return false;
    return true;
}

// Whether the stream still shows the found variant at offset; its bytes are
// left in block.
template <typename Stream>
bool holdsFoundBlock(Stream& file, const PatchSet& set, std::int64_t offset, std::int16_t found,
                     unsigned char* block) {
    const std::size_t length = static_cast<std::size_t>(set.blockLength);
    return file.seek(offset) && file.read(block, length) == length &&
           matchesAtFixedPositions(set, block, set.templates[static_cast<std::size_t>(found)]);
}

// The permission bits that grant changed go back on every ending but a
// completed installation.
class AccessScope {
public:
    AccessScope(WriteAccess& access, InputFile& file, const std::string& path)
        : access_(access), file_(file), path_(path) {}
    AccessScope(const AccessScope&) = delete;
    AccessScope& operator=(const AccessScope&) = delete;
    ~AccessScope() {
        if (!kept_) access_.revoke(file_, path_);
    }
    void keep() { kept_ = true; }

private:
    WriteAccess& access_;
    InputFile& file_;
    const std::string& path_;
    bool kept_ = false;
};

enum class WriteOutcome {
    Written,             // durable, recorded, its rollback record gone
    Changed,             // the last checks found another file or block; nothing written
    ChangedWhileWritten,  // the length or the block read back were not what was checked
    Failed,              // a step failed; the old bytes are back where they could be
    NoRollbackRecord,    // none could be stored; nothing written
    RecordFailed,        // the change record refused the line; the old bytes are back
};

// One installation from its last checks to its record line, every step of
// it silent: signals are held throughout.
class HeldInstallation {
public:
    HeldInstallation(ReadWriteFile& file, PatchSet& set, const TargetPath& target, const FileIdentity& analysed,
                     std::int64_t offset, std::int64_t size, RunSink& sink)
        : file_(file), set_(set), target_(target), analysed_(analysed), offset_(offset), size_(size), sink_(sink) {}

    WriteOutcome run(std::int16_t found, std::int16_t chosen, std::uint32_t modeBefore, std::uint32_t modeAfter,
                     std::optional<Stop>& recordStop);

private:
    // Puts the old bytes back over a block that was written, or partly
    // written, and makes them durable: through the file while it is open,
    // else through a new open of the very same file. The rollback record goes
    // once they are back; where they cannot be put back it stays, for the
    // next run.
    void putBack();

    ReadWriteFile& file_;
    PatchSet& set_;
    const TargetPath& target_;
    const FileIdentity& analysed_;
    const std::int64_t offset_;
    const std::int64_t size_;
    RunSink& sink_;
    RollbackRecord record_;
    RollbackFile rollback_;
    Bytes readBack_;
};

void HeldInstallation::putBack() {
    const std::int64_t end = offset_ + static_cast<std::int64_t>(record_.before.size());
    if (!file_.isOpen() && (!file_.open(target_.native) || !file_.identity().sameFileAs(analysed_))) {
        file_.close();
        return;
    }
    const std::int64_t now = file_.currentSize();
    bool back = now >= 0;
    if (back && now < size_ && now == end) {
        // Cut short under the write, which grew it again: the bytes we
        // wrote go, the rest is the other program's doing.
        back = file_.truncate(offset_);
    } else if (back && now >= end) {
        const std::size_t length = record_.before.size();
        back = file_.seek(offset_) && file_.write(record_.before.data(), length) == length;
        if (!back) {
            // A write that failed may have changed nothing, or only what it
            // is now putting back: what the block holds tells.
            back = file_.seek(offset_) && file_.read(readBack_.data(), length) == length &&
                   readBack_ == record_.before;
        }
    }
    back = back && file_.sync();
    file_.close();
    if (back) rollback_.remove();
}

WriteOutcome HeldInstallation::run(std::int16_t found, std::int16_t chosen, std::uint32_t modeBefore,
                                   std::uint32_t modeAfter, std::optional<Stop>& recordStop) {
    const std::size_t length = static_cast<std::size_t>(set_.blockLength);
    unsigned char* block = set_.window.data();
    unsigned char* original = block + length;
    if (!file_.identity().sameFileAs(analysed_) || file_.currentSize() != size_) return WriteOutcome::Changed;
    if (!holdsFoundBlock(file_, set_, offset_, found, original)) return WriteOutcome::Changed;
    installedBlock(set_.mask, set_.templates[static_cast<std::size_t>(chosen)], original, block, length);

    record_ = RollbackRecord{analysed_, offset_,         size_, modeBefore, found, chosen,
                             Bytes(original, original + length), Bytes(block, block + length)};
    readBack_.assign(length, 0);  // once the block is written, only the record line asks for memory
    if (!rollback_.store(target_, record_)) return WriteOutcome::NoRollbackRecord;
    // Storage for the whole block first, never beyond the file's end: a
    // hole of a sparse file on a full disk would otherwise take only part.
    if (file_.reserve(offset_, length) == ReadWriteFile::Reservation::NoSpace) {
        rollback_.remove();
        return WriteOutcome::Failed;
    }
    // A program that ignores the lock may have cut the file meanwhile: a
    // write there would grow it back with a hole.
    if (file_.currentSize() != size_) {
        rollback_.remove();
        return WriteOutcome::ChangedWhileWritten;
    }
    if (!file_.seek(offset_) || file_.write(block, length) != length || !file_.sync()) {
        putBack();
        return WriteOutcome::Failed;
    }
    if (file_.currentSize() != size_ || !file_.seek(offset_) || file_.read(readBack_.data(), length) != length ||
        !std::equal(readBack_.begin(), readBack_.end(), block)) {
        putBack();
        return WriteOutcome::ChangedWhileWritten;
    }
    if (!file_.close()) {
        putBack();
        return WriteOutcome::Failed;
    }
    try {
        recordStop = sink_.recordChange(
            set_, target_, InstalledBlock{offset_, found, chosen, original, block, length, modeBefore, modeAfter});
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
    if (!rollback_.remove()) {
        putBack();
        return WriteOutcome::Failed;
    }
    return WriteOutcome::Written;
}

}  // namespace

void installedBlock(const Bytes& mask, const Bytes& pattern, const unsigned char* found, unsigned char* out,
                    std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) out[i] = mask[i] == 0 ? pattern[i] : found[i];
}

Stop inUseStop(const std::string& path) {
    return fileStop(StopReason::InUse, "File " + path + " is in use by another program; nothing written", path);
}

Stop installVariant(PatchSet& set, const TargetPath& target, const FileIdentity& analysed, std::int64_t offset,
                   std::int16_t found, std::int16_t chosen, RunSink& sink) {
    const std::string& path = target.shown;
    const std::string& native = target.native;
    const Stop attributeFailure =
        fileStop(StopReason::CannotMakeWritable, "Unable to change file attribute of file " + path, path);
    const Stop changed =
        fileStop(StopReason::Changed, "File " + path + " changed since it was analysed; nothing written", path);
    const Stop writeFailure = fileStop(StopReason::CannotWrite, "Unable to write file " + path, path);
    unsigned char* block = set.window.data();

    // Nothing about the file changes, its permissions included, before it
    // is known to be the file that was analysed, still holding the block
    // that was reported: the path may lead elsewhere by now. The lock keeps
    // another run from writing it from here to the end.
    InputFile current;
    if (!current.openToMakeWritable(native)) return attributeFailure;
    if (current.lockAgainstOtherRuns(lockPatience) == InputFile::Lock::Busy) return inUseStop(path);
    if (!current.identity().sameFileAs(analysed) || !holdsFoundBlock(current, set, offset, found, block))
        return changed;
    const std::int64_t size = current.currentSize();
    const std::uint32_t modeBefore = current.permissionBits();
    WriteAccess access;
    if (!access.grant(current, native)) return attributeFailure;
    AccessScope scope(access, current, native);
    const std::uint32_t modeAfter = current.permissionBits();

    ReadWriteFile file;
    if (!file.open(native)) return fileStop(StopReason::CannotOpen, openFailureMessage(path, "output"), path);
    if (!file.identity().sameFileAs(analysed)) return changed;
    if (!file.seek(offset)) return writeFailure;
    if (!holdsFoundBlock(file, set, offset, found, block)) return changed;

    // Said before the signals are held: an output that blocks must leave
    // the run interruptible, and one that failed stops it before the write.
    sink.installing(set, target, chosen);
    if (std::optional<Stop> stop = sink.interruption()) return *stop;
    std::optional<Stop> recordStop;
    WriteOutcome outcome;
    {
        SignalGuard holdSignals;
        outcome = HeldInstallation(file, set, target, analysed, offset, size, sink)
                      .run(found, chosen, modeBefore, modeAfter, recordStop);
        file.close();  // before the signals are let through, on every outcome
    }
    switch (outcome) {
    case WriteOutcome::Written:
        break;
    case WriteOutcome::Changed:
        return changed;
    case WriteOutcome::ChangedWhileWritten:
        return fileStop(StopReason::Changed, "File " + path + " changed while it was being written", path);
    case WriteOutcome::Failed:
        return writeFailure;
    case WriteOutcome::NoRollbackRecord:
        return fileStop(StopReason::CannotWrite,
                        "Unable to store the rollback record of " + path + "; nothing written", path);
    case WriteOutcome::RecordFailed:
        return *recordStop;
    }
    scope.keep();
    const std::size_t length = static_cast<std::size_t>(set.blockLength);
    sink.installed(set, target,
                   InstalledBlock{offset, found, chosen, block + length, block, length, modeBefore, modeAfter});
    return completed();
}

}  // namespace vpatcher
