#include "patch/installation.h"

#include "patch/patch_files.h"
#include "platform/file_attributes.h"
#include "platform/signal_guard.h"

#include <functional>

namespace vpatcher {

namespace {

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

enum class WriteOutcome { Written, Changed, Failed };

// The held part of an installation, every step of it silent: the last check
// of the file and its block, the write and its flush. Leaves the file closed.
WriteOutcome writeHeld(ReadWriteFile& file, PatchSet& set, const FileIdentity& analysed, std::int64_t offset,
                       std::int16_t found, std::int16_t chosen) {
    const std::size_t length = static_cast<std::size_t>(set.blockLength);
    unsigned char* block = set.window.data();
    unsigned char* original = block + length;
    if (!file.identity().sameFileAs(analysed)) return WriteOutcome::Changed;
    if (!file.seek(offset)) return WriteOutcome::Failed;
    if (!holdsFoundBlock(file, set, offset, found, original)) return WriteOutcome::Changed;

    const Bytes& pattern = set.templates[static_cast<std::size_t>(chosen)];
    installedBlock(set.mask, pattern, original, block, length);
    // Storage for the whole block first: a hole of a sparse file on a full
    // disk would otherwise take only part of it.
    if (file.reserve(offset, length) == ReadWriteFile::Reservation::NoSpace) return WriteOutcome::Failed;
    if (!file.seek(offset)) return WriteOutcome::Failed;
    std::size_t written = file.write(block, length);
    if (written != length) {
        // Half a block is worse than none: the bytes that did change get
        // their old values back, as far as the system still lets us.
        if (written > 0 && file.seek(offset) && file.write(original, written) == written) file.sync();
        return WriteOutcome::Failed;
    }
    return file.sync() ? WriteOutcome::Written : WriteOutcome::Failed;
}

// The block is durable: its record line goes out while the signals are still
// held, so that no installed block is left unrecorded. A line that cannot be
// written takes the block back.
WriteOutcome writeBlock(ReadWriteFile& file, PatchSet& set, const FileIdentity& analysed, std::int64_t offset,
                        std::int16_t found, std::int16_t chosen, const std::function<std::optional<Stop>()>& record,
                        std::optional<Stop>& unrecorded) {
    SignalGuard holdSignals;
    WriteOutcome outcome = writeHeld(file, set, analysed, offset, found, chosen);
    if (outcome == WriteOutcome::Written && (unrecorded = record())) {
        const std::size_t length = static_cast<std::size_t>(set.blockLength);
        if (file.seek(offset) && file.write(set.window.data() + length, length) == length) file.sync();
    } else if (outcome == WriteOutcome::Written && !file.close()) {
        outcome = WriteOutcome::Failed;
    }
    file.close();  // before the signals are let through, on every outcome
    return outcome;
}

}  // namespace

void installedBlock(const Bytes& mask, const Bytes& pattern, const unsigned char* found, unsigned char* out,
                    std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) out[i] = mask[i] == 0 ? pattern[i] : found[i];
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
    // that was reported: the path may lead elsewhere by now.
    InputFile current;
    if (!current.openToMakeWritable(native)) return attributeFailure;
    if (!current.identity().sameFileAs(analysed) || !holdsFoundBlock(current, set, offset, found, block))
        return changed;
    WriteAccess access;
    if (!access.grant(current, native)) return attributeFailure;

    ReadWriteFile file;
    if (!file.open(native)) return fileStop(StopReason::CannotOpen, openFailureMessage(path, "output"), path);
    if (!file.identity().sameFileAs(analysed)) {
        access.revoke(current, native);
        return changed;
    }
    if (!file.seek(offset)) return writeFailure;
    if (!holdsFoundBlock(file, set, offset, found, block)) {
        access.revoke(current, native);
        return changed;
    }

    // Said before the signals are held: an output that blocks must leave
    // the run interruptible, and one that failed stops it before the write.
    sink.installing(set, target, chosen);
    if (std::optional<Stop> stop = sink.interruption()) return *stop;
    const std::size_t length = static_cast<std::size_t>(set.blockLength);
    const InstalledBlock installed{offset, found,  chosen, block + length, block, length, access.modeBefore(),
                                   access.modeAfter()};
    std::optional<Stop> unrecorded;
    const auto record = [&] { return sink.recordChange(set, target, installed); };
    switch (writeBlock(file, set, analysed, offset, found, chosen, record, unrecorded)) {
    case WriteOutcome::Written:
        if (unrecorded) {
            access.revoke(current, native);
            return *unrecorded;
        }
        break;
    case WriteOutcome::Changed:
        access.revoke(current, native);
        return changed;
    case WriteOutcome::Failed:
        return writeFailure;
    }
    sink.installed(set, target, installed);
    return completed();
}

}  // namespace vpatcher
