#include "patch/recovery.h"

#include "patch/installation.h"
#include "patch/patch_files.h"
#include "patch/rollback_record.h"
#include "platform/file_attributes.h"
#include "platform/file_system.h"
#include "platform/signal_guard.h"


namespace vpatcher {

namespace {

bool eachByteOldOrNew(const Bytes& now, const RollbackRecord& record) {
    for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i] != record.before[i] && now[i] != record.after[i]) return false;
    return true;
}

// Writes the old bytes back and the old permission bits, signals held.
bool putBack(InputFile& current, ReadWriteFile& file, const TargetPath& target, const RollbackRecord& record,
             bool bytesDiffer) {
    SignalGuard holdSignals;
    bool back = !bytesDiffer || (file.seek(record.offset) &&
                                 file.write(record.before.data(), record.before.size()) == record.before.size() &&
                                 file.sync());
    back = file.close() && back;
    return back && restorePermissionBits(current, target.native, record.mode);
}

// The record in one slot; wrote tells whether bytes or bits went back.
RunEnd restoreSlot(const TargetPath& target, int slot, bool again, bool& wrote) {
    const std::string& path = target.shown;
    InputFile current;
    RollbackFile rollback;
    if (!rollback.find(target, current, slot)) return completed();
    std::string text;
    if (!rollback.read(text)) {
        // The record's name holds the found name: its control bytes are shown as "?".
        const std::string shown = shownName(rollback.path());
        return fileStop(StopReason::CannotRead, readFailureMessage(shown), shown);
    }
    const std::optional<RollbackRecord> record = decodeRollback(text);
    if (!record || (!record->group.empty() && pathKind(record->group) != PathKind::File)) {
        // Stored in full and flushed before the block's first byte changed:
        // a record that does not read back was never complete. One whose
        // run marker is gone belongs to a run that finished.
        rollback.remove();
        return completed();
    }

    const RunEnd cannot = fileStop(StopReason::CannotRestore,
                                 "Unable to restore " + path + ": the block changed after an interrupted installation",
                                 path);
    if (!current.identity().known && !current.openToMakeWritable(target.native)) return cannot;
    if (current.lockAgainstOtherRuns(lockPatience) == InputFile::Lock::Busy) return inUseStop(path);
    // The run that stored it may have held the lock until it finished, and
    // removed or replaced the record meanwhile: only the record as it is
    // under the lock counts.
    std::string now;
    if (!rollback.read(now) || now != text) {
        if (again) return cannot;
        current.close();
        return restoreSlot(target, slot, true, wrote);
    }
    const RunEnd stop = putBackRecorded(current, target, *record, &wrote);
    if (stop.stopped()) return stop;
    if (!rollback.remove()) return fileStop(StopReason::CannotWrite, "Unable to write file " + path, path);
    return completed();
}

}  // namespace

RunEnd putBackRecorded(InputFile& current, const TargetPath& target, const RollbackRecord& record, bool* wrote) {
    const std::string& path = target.shown;
    const RunEnd cannot = fileStop(StopReason::CannotRestore,
                                 "Unable to restore " + path + ": the block changed after an interrupted installation",
                                 path);
    const FileIdentity identity = current.identity();
    const std::size_t length = record.before.size();
    Bytes now(length);
    if (!identity.sameFileAs(record.identity) || current.currentSize() != record.size ||
        current.readAt(record.offset, now.data(), length) != length || !eachByteOldOrNew(now, record))
        return cannot;
    // Interrupted before anything about the file changed.
    if (now == record.before && current.permissionBits() == record.mode) return completed();
    WriteAccess access;
    if (!access.grant(current, target.native))
        return fileStop(StopReason::CannotMakeWritable, "Unable to change file attribute of file " + path, path);
    ReadWriteFile file;
    if (!file.open(target.native)) {
        access.revoke(current, target.native);
        return fileStop(StopReason::CannotOpen, openFailureMessage(path, "output"), path);
    }
    if (!file.identity().sameFileAs(identity)) {
        access.revoke(current, target.native);
        return cannot;
    }
    if (!putBack(current, file, target, record, now != record.before))
        return fileStop(StopReason::CannotWrite, "Unable to write file " + path, path);
    if (wrote) *wrote = true;
    return completed();
}

RunEnd restoreInterrupted(const TargetPath& target, RunSink& sink) {
    // A group that wrote several blocks of the target left one record per
    // block, in slots 0, 1, ...: they go back the last first, so that those
    // left after a failure are still numbered from 0.
    int slots = 0;
    for (;; ++slots) {
        InputFile probe;
        RollbackFile rollback;
        if (!rollback.find(target, probe, slots)) break;
    }
    bool wrote = false;
    for (int slot = slots; slot-- > 0;) {
        const RunEnd stop = restoreSlot(target, slot, false, wrote);
        if (stop.stopped()) return stop;
    }
    if (wrote) sink.restored(target);
    return completed();
}

std::optional<std::string> pendingRollback(const TargetPath& target) {
    InputFile file;
    RollbackFile rollback;
    if (!rollback.find(target, file)) return std::nullopt;
    return rollback.path();
}

}  // namespace vpatcher
