#include "patch/installation.h"

#include "patch/held_installation.h"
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

}  // namespace

bool matchesAtFixedPositions(const PatchSet& set, const unsigned char* block, const Bytes& pattern) {
    return maskedEqual(set.mask.data(), block, pattern.data(), set.mask.size());
}

void installedBlock(const Bytes& mask, const Bytes& pattern, const unsigned char* found, unsigned char* out,
                    std::size_t length) {
    maskedMerge(mask.data(), pattern.data(), found, out, length);
}

RunEnd inUseStop(const std::string& path) {
    return fileStop(StopReason::InUse, "File " + path + " is in use by another program; nothing written", path);
}

namespace {

// The stops of one installation, in the target's words.
struct InstallStops {
    explicit InstallStops(const std::string& path)
        : attributeFailure(fileStop(StopReason::CannotMakeWritable,
                                    "Unable to change file attribute of file " + path, path)),
          changed(fileStop(StopReason::Changed,
                           "File " + path + " changed since it was analysed; nothing written", path)),
          writeFailure(fileStop(StopReason::CannotWrite, "Unable to write file " + path, path)) {}
    RunEnd attributeFailure;
    RunEnd changed;
    RunEnd writeFailure;
};

// Nothing about the file changes, its permissions included, before it is
// known to be the file that was analysed, still holding the block that was
// reported: the path may lead elsewhere by now. The lock keeps another run
// from writing it from here to the end. Then the block to write is formed
// over the original bytes.
RunEnd checkAndForm(InputFile& current, bool locked, const PatchSet& set, const TargetPath& target,
                  const FileIdentity& analysed, const BlockWrite& write, const InstallStops& stops,
                  unsigned char* original, unsigned char* block) {
    const std::size_t length = static_cast<std::size_t>(set.blockLength);
    if (!current.openToMakeWritable(target.native)) return stops.attributeFailure;
    if (!locked && current.lockAgainstOtherRuns(lockPatience) == InputFile::Lock::Busy)
        return inUseStop(target.shown);
    if (!current.identity().sameFileAs(analysed) || !holdsFoundBlock(current, set, write.offset, write.found, original))
        return stops.changed;
    if (write.digest && sha256Text(original, length) != *write.digest) return stops.changed;
    if (write.bytes)
        std::copy(write.bytes->begin(), write.bytes->end(), block);
    else
        installedBlock(set.mask, set.templates[static_cast<std::size_t>(write.chosen)], original, block, length);
    return completed();
}

// The output stream, checked once more to be the analysed file with the
// found block.
RunEnd openForWrite(ReadWriteFile& file, const PatchSet& set, const TargetPath& target,
                  const FileIdentity& analysed, const BlockWrite& write, const InstallStops& stops,
                  unsigned char* original) {
    const std::string& path = target.shown;
    if (!file.open(target.native))
        return file.openFailure() == OpenFailure::InUse
                   ? inUseStop(path)
                   : fileStop(StopReason::CannotOpen, openFailureMessage(path, "output"), path);
    if (!file.identity().sameFileAs(analysed)) return stops.changed;
    if (!file.seek(write.offset)) return stops.writeFailure;
    if (!holdsFoundBlock(file, set, write.offset, write.found, original)) return stops.changed;
    return completed();
}

// What the held write ended with, as the run's stop.
RunEnd outcomeStop(WriteOutcome outcome, const InstallStops& stops, const std::string& path,
                 const std::optional<RunEnd>& recordStop) {
    switch (outcome) {
    case WriteOutcome::Written:
        break;
    case WriteOutcome::Changed:
        return stops.changed;
    case WriteOutcome::ChangedWhileWritten:
        return fileStop(StopReason::Changed, "File " + path + " changed while it was being written", path);
    case WriteOutcome::Failed:
        return stops.writeFailure;
    case WriteOutcome::RecordFailed:
        return *recordStop;
    }
    return completed();
}

}  // namespace

RunEnd installVariant(PatchSet& set, const TargetPath& target, const FileIdentity& analysed, std::int64_t offset,
                   std::int16_t found, std::int16_t chosen, RunSink& sink) {
    BlockWrite write;
    write.offset = offset;
    write.found = found;
    write.chosen = chosen;
    return installBlock(set, target, analysed, write, sink);
}

RunEnd installBlock(PatchSet& set, const TargetPath& target, const FileIdentity& analysed, const BlockWrite& write,
                  RunSink& sink, InstallationGroup* group) {
    const std::string& path = target.shown;
    const InstallStops stops(path);
    const std::size_t length = static_cast<std::size_t>(set.blockLength);
    unsigned char* block = set.window.data();
    unsigned char* original = block + length;

    // A group keeps the file open and locked, and its record, to its end.
    InputFile ownFile;
    RollbackFile ownRollback;
    const int slot = group ? group->membersIn(analysed) : 0;
    InstallationGroup::Member* member = group ? &group->add(target) : nullptr;
    if (member) member->slot = slot;
    InputFile& current = member ? member->current : ownFile;
    RollbackFile& rollback = member ? member->rollback : ownRollback;

    if (RunEnd stop = checkAndForm(current, slot > 0, set, target, analysed, write, stops, original, block);
        stop.stopped())
        return stop;
    RollbackRecord record{analysed, write.offset, current.currentSize(), current.permissionBits(), write.found,
                          write.chosen, Bytes(original, original + length), Bytes(block, block + length), {}};
    if (group) record.group = group->marker();

    // Stored before anything about the file changes: a kill from here on
    // leaves the next run what it needs to put the bytes and the
    // permission bits back.
    if (!rollback.store(target, record, slot))
        return fileStop(StopReason::CannotWrite,
                        "Unable to store the rollback record of " + path + "; nothing written", path);
    PendingRollback pending(rollback);
    WriteAccess access;
    if (!access.grant(current, target.native)) return stops.attributeFailure;
    AccessScope scope(access, current, target.native);
    const std::uint32_t modeAfter = write.mode.value_or(current.permissionBits());

    ReadWriteFile file;
    if (RunEnd stop = openForWrite(file, set, target, analysed, write, stops, original); stop.stopped()) return stop;

    // Said before the signals are held: an output that blocks must leave
    // the run interruptible, and one that failed stops it before the write.
    sink.installing(set, target, write.chosen);
    if (std::optional<RunEnd> stop = sink.interruption()) return *stop;
    std::optional<RunEnd> recordStop;
    WriteOutcome outcome;
    {
        SignalGuard holdSignals;
        outcome = HeldInstallation(file, target, record, pending)
                      .run(set, sink, modeAfter, recordStop, current, write.mode, group != nullptr);
        file.close();  // before the signals are let through, on every outcome
    }
    if (RunEnd stop = outcomeStop(outcome, stops, path, recordStop); stop.stopped()) return stop;
    scope.keep();
    if (member) {
        pending.keep();
        member->record = std::move(record);
        member->modeAfter = modeAfter;
        member->installed = true;
    }
    const RollbackRecord& written = member ? member->record : record;
    sink.installed(set, target,
                   InstalledBlock{write.offset, write.found, write.chosen, written.before.data(),
                                  written.after.data(), length, written.mode, modeAfter});
    return completed();
}

}  // namespace vpatcher
