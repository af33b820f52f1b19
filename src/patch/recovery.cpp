#include "patch/recovery.h"

#include "patch/installation.h"
#include "patch/patch_files.h"
#include "patch/rollback_record.h"
#include "platform/file_attributes.h"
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

}  // namespace

Stop restoreInterrupted(const TargetPath& target, RunSink& sink) {
    const std::string& path = target.shown;
    InputFile current;
    RollbackFile rollback;
    if (!rollback.find(target, current)) return completed();
    std::string text;
    if (!rollback.read(text)) {
        // The record's name holds the found name: its control bytes are shown as "?".
        const std::string shown = shownName(rollback.path());
        return fileStop(StopReason::CannotRead, readFailureMessage(shown), shown);
    }
    const std::optional<RollbackRecord> record = decodeRollback(text);
    if (!record) {
        // Stored in full and flushed before the block's first byte changed:
        // a record that does not read back was never complete.
        rollback.remove();
        return completed();
    }

    const Stop cannot = fileStop(StopReason::CannotRestore,
                                 "Unable to restore " + path + ": the block changed after an interrupted installation",
                                 path);
    if (!current.identity().known && !current.openToMakeWritable(target.native)) return cannot;
    const FileIdentity identity = current.identity();
    if (current.lockAgainstOtherRuns(lockPatience) == InputFile::Lock::Busy) return inUseStop(path);
    const std::size_t length = record->before.size();
    Bytes now(length);
    if (!identity.sameFileAs(record->identity) || current.currentSize() != record->size ||
        current.readAt(record->offset, now.data(), length) != length || !eachByteOldOrNew(now, *record))
        return cannot;

    if (now == record->before && current.permissionBits() == record->mode) {
        // Interrupted before anything about the file changed.
        rollback.remove();
        return completed();
    }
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
    if (!putBack(current, file, target, *record, now != record->before) || !rollback.remove())
        return fileStop(StopReason::CannotWrite, "Unable to write file " + path, path);
    sink.restored(target);
    return completed();
}

std::optional<std::string> pendingRollback(const TargetPath& target) {
    InputFile file;
    RollbackFile rollback;
    if (!rollback.find(target, file)) return std::nullopt;
    return rollback.path();
}

}  // namespace vpatcher
