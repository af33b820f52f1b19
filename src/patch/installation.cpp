#include "patch/installation.h"

#include "patch/patch_files.h"
#include "patch/recovery.h"
#include "patch/rollback_record.h"
#include "patch/sha256.h"
#include "platform/file_attributes.h"
#include "platform/signal_guard.h"
#include "words/masked_bytes.h"

#include <algorithm>

namespace vpatcher {

namespace {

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
    Written,              // durable and recorded
    Changed,              // the last checks found another file or block; nothing written
    ChangedWhileWritten,  // the length or the block read back were not what was checked
    Failed,               // a step failed; the old bytes are back where they could be
    RecordFailed,         // the change record refused the line; the old bytes are back
};

// The rollback record of the installation under way. It goes on every
// ending but one where the old bytes could not be put back: that one leaves
// it for the next run.
class PendingRollback {
public:
    explicit PendingRollback(RollbackFile& file) : file_(file) {}
    PendingRollback(const PendingRollback&) = delete;
    PendingRollback& operator=(const PendingRollback&) = delete;
    ~PendingRollback() {
        if (!kept_) file_.remove();
    }
    bool remove() { return file_.remove(); }
    void keep() { kept_ = true; }

private:
    RollbackFile& file_;
    bool kept_ = false;
};

// One installation from its last checks to its record line, every step of
// it silent: signals are held throughout.
class HeldInstallation {
public:
    HeldInstallation(ReadWriteFile& file, const TargetPath& target, const RollbackRecord& record,
                     PendingRollback& pending)
        : file_(file), target_(target), record_(record), pending_(pending) {}

    // With a group the block is left durable and unrecorded, its rollback
    // record kept; with a mode the target is left with those bits.
    WriteOutcome run(PatchSet& set, RunSink& sink, std::uint32_t modeAfter, std::optional<Stop>& recordStop,
                     InputFile& current, const std::optional<std::uint32_t>& mode, bool grouped);

private:
    // Puts the old bytes back over a block that was written, or partly
    // written, and makes them durable: through the file while it is open,
    // else through a new open of the very same file. Where they cannot be
    // put back, the rollback record stays for the next run.
    void putBack();
    bool putBackBytes();

    ReadWriteFile& file_;
    const TargetPath& target_;
    const RollbackRecord& record_;
    PendingRollback& pending_;
    Bytes readBack_;
    InputFile* current_ = nullptr;
    bool bitsChanged_ = false;
};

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
                                   std::optional<Stop>& recordStop, InputFile& current,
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

}  // namespace

bool matchesAtFixedPositions(const PatchSet& set, const unsigned char* block, const Bytes& pattern) {
    return maskedEqual(set.mask.data(), block, pattern.data(), set.mask.size());
}

void installedBlock(const Bytes& mask, const Bytes& pattern, const unsigned char* found, unsigned char* out,
                    std::size_t length) {
    maskedMerge(mask.data(), pattern.data(), found, out, length);
}

Stop inUseStop(const std::string& path) {
    return fileStop(StopReason::InUse, "File " + path + " is in use by another program; nothing written", path);
}

Stop installVariant(PatchSet& set, const TargetPath& target, const FileIdentity& analysed, std::int64_t offset,
                   std::int16_t found, std::int16_t chosen, RunSink& sink) {
    BlockWrite write;
    write.offset = offset;
    write.found = found;
    write.chosen = chosen;
    return installBlock(set, target, analysed, write, sink);
}

Stop installBlock(PatchSet& set, const TargetPath& target, const FileIdentity& analysed, const BlockWrite& write,
                  RunSink& sink, InstallationGroup* group) {
    const std::string& path = target.shown;
    const std::string& native = target.native;
    const std::int64_t offset = write.offset;
    const std::int16_t found = write.found;
    const std::int16_t chosen = write.chosen;
    const Stop attributeFailure =
        fileStop(StopReason::CannotMakeWritable, "Unable to change file attribute of file " + path, path);
    const Stop changed =
        fileStop(StopReason::Changed, "File " + path + " changed since it was analysed; nothing written", path);
    const Stop writeFailure = fileStop(StopReason::CannotWrite, "Unable to write file " + path, path);
    const std::size_t length = static_cast<std::size_t>(set.blockLength);
    unsigned char* block = set.window.data();
    unsigned char* original = block + length;

    // A group keeps the file open and locked, and its record, to its end.
    InputFile ownFile;
    RollbackFile ownRollback;
    const int slot = group ? group->membersIn(analysed) : 0;
    const bool locked = slot > 0;
    InstallationGroup::Member* member = group ? &group->add(target) : nullptr;
    if (member) member->slot = slot;
    InputFile& current = member ? member->current : ownFile;
    RollbackFile& rollback = member ? member->rollback : ownRollback;

    // Nothing about the file changes, its permissions included, before it
    // is known to be the file that was analysed, still holding the block
    // that was reported: the path may lead elsewhere by now. The lock keeps
    // another run from writing it from here to the end.
    if (!current.openToMakeWritable(native)) return attributeFailure;
    if (!locked && current.lockAgainstOtherRuns(lockPatience) == InputFile::Lock::Busy) return inUseStop(path);
    if (!current.identity().sameFileAs(analysed) || !holdsFoundBlock(current, set, offset, found, original))
        return changed;
    if (write.digest && sha256Text(original, length) != *write.digest) return changed;
    if (write.bytes)
        std::copy(write.bytes->begin(), write.bytes->end(), block);
    else
        installedBlock(set.mask, set.templates[static_cast<std::size_t>(chosen)], original, block, length);
    RollbackRecord record{analysed, offset, current.currentSize(), current.permissionBits(), found, chosen,
                          Bytes(original, original + length), Bytes(block, block + length), {}};
    if (group) record.group = group->marker();

    // Stored before anything about the file changes: a kill from here on
    // leaves the next run what it needs to put the bytes and the
    // permission bits back.
    if (!rollback.store(target, record, slot))
        return fileStop(StopReason::CannotWrite,
                        "Unable to store the rollback record of " + path + "; nothing written", path);
    PendingRollback pending(rollback);
    WriteAccess access;
    if (!access.grant(current, native)) return attributeFailure;
    AccessScope scope(access, current, native);
    const std::uint32_t modeAfter = write.mode.value_or(current.permissionBits());

    ReadWriteFile file;
    if (!file.open(native))
        return file.openFailure() == OpenFailure::InUse
                   ? inUseStop(path)
                   : fileStop(StopReason::CannotOpen, openFailureMessage(path, "output"), path);
    if (!file.identity().sameFileAs(analysed)) return changed;
    if (!file.seek(offset)) return writeFailure;
    if (!holdsFoundBlock(file, set, offset, found, original)) return changed;

    // Said before the signals are held: an output that blocks must leave
    // the run interruptible, and one that failed stops it before the write.
    sink.installing(set, target, chosen);
    if (std::optional<Stop> stop = sink.interruption()) return *stop;
    std::optional<Stop> recordStop;
    WriteOutcome outcome;
    {
        SignalGuard holdSignals;
        outcome = HeldInstallation(file, target, record, pending)
                      .run(set, sink, modeAfter, recordStop, current, write.mode, group != nullptr);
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
    case WriteOutcome::RecordFailed:
        return *recordStop;
    }
    scope.keep();
    if (member) {
        pending.keep();
        member->record = std::move(record);
        member->modeAfter = modeAfter;
        member->installed = true;
    }
    const RollbackRecord& written = member ? member->record : record;
    sink.installed(set, target,
                   InstalledBlock{offset, found, chosen, written.before.data(), written.after.data(), length,
                                  written.mode, modeAfter});
    return completed();
}

InstallationGroup::~InstallationGroup() {
    if (!open_) return;
    // Ended without a commit and without a kill: an exception on the way.
    try {
        struct Silent final : RunSink {
            void noTargets(const std::string&) override {}
            void analysing(const TargetPath&, std::int64_t) override {}
            void progress(std::int64_t) override {}
            void notFound(const TargetPath&, std::int64_t) override {}
            Choice found(const PatchSet&, const TargetPath&, const FoundInstance&) override { return {}; }
            void installing(const PatchSet&, const TargetPath&, VariantIndex) override {}
            void installed(const PatchSet&, const TargetPath&, const InstalledBlock&) override {}
        } silent;
        putBack(silent);
    } catch (...) {
        // The records and the marker stay for the next run.
    }
}

bool InstallationGroup::begin() {
    open_ = marker_.create();
    return open_;
}

InstallationGroup::Member& InstallationGroup::add(const TargetPath& target) {
    members_.push_back(std::make_unique<Member>());
    members_.back()->target = target;
    return *members_.back();
}

bool InstallationGroup::holds(const FileIdentity& file) const { return membersIn(file) > 0; }

int InstallationGroup::membersIn(const FileIdentity& file) const {
    int count = 0;
    for (const auto& member : members_)
        if (member->installed && member->current.identity().sameFileAs(file)) ++count;
    return count;
}

std::size_t InstallationGroup::installed() const {
    std::size_t count = 0;
    for (const auto& member : members_) count += member->installed;
    return count;
}

std::optional<Stop> InstallationGroup::commit(PatchSet& set, RunSink& sink) {
    std::vector<RecordedChange> changes;
    for (const auto& member : members_)
        if (member->installed) {
            const RollbackRecord& record = member->record;
            changes.push_back({&member->target,
                               InstalledBlock{record.offset, record.found, record.chosen, record.before.data(),
                                              record.after.data(), record.before.size(), record.mode,
                                              member->modeAfter}});
        }
    std::optional<Stop> stop;
    {
        SignalGuard holdSignals;
        stop = sink.recordChanges(set, changes);
        // The marker's removal is the run's last step: from then on every
        // block stays, whatever happens to the records.
        if (!stop && !marker_.remove()) {
            const std::string& path = members_.empty() ? marker_.path() : members_.back()->target.shown;
            stop = fileStop(StopReason::CannotWrite, "Unable to write file " + path, path);
        }
    }
    if (stop) {
        putBack(sink);
        return stop;
    }
    open_ = false;
    // The last first, so that a kill leaves a file's records numbered from 0.
    for (auto member = members_.rbegin(); member != members_.rend(); ++member) (*member)->rollback.remove();
    members_.clear();  // the locks go
    return std::nullopt;
}

bool InstallationGroup::putBack(RunSink& sink) {
    bool all = true;
    std::vector<FileIdentity> kept;  // files with a block that stays: their earlier blocks stay too
    for (auto member = members_.rbegin(); member != members_.rend(); ++member) {
        Member& m = **member;
        if (!m.installed) continue;
        bool keep = false;
        for (const FileIdentity& file : kept) keep = keep || file.sameFileAs(m.record.identity);
        // The next run finds a file's records from slot 0 on.
        if (keep) continue;
        // It holds signals while it writes (guards do not nest on Windows).
        const Stop stop = putBackRecorded(m.current, m.target, m.record);
        if (stop.stopped() || !m.rollback.remove()) {
            all = false;
            kept.push_back(m.record.identity);
            continue;
        }
        m.installed = false;
        sink.putBack(m.target);
    }
    // With a block that could not go back, its record waits for the next
    // run, and so must the marker that keeps it valid.
    if (all) {
        marker_.remove();
        open_ = false;
    }
    members_.clear();
    return all;
}

}  // namespace vpatcher
