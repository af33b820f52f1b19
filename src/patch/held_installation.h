// The write of one installation from its last checks to its record line,
// with signals held, and the rollback record that stands for it meanwhile
// (installation.h tells the whole transaction).
#pragma once

#include "patch/patch_set.h"
#include "patch/rollback_record.h"
#include "patch/run_sink.h"
#include "patch/run_end.h"
#include "patch/target_path.h"
#include "platform/binary_file.h"

#include <cstdint>
#include <optional>

namespace vpatcher {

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
    WriteOutcome run(PatchSet& set, RunSink& sink, std::uint32_t modeAfter, std::optional<RunEnd>& recordStop,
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

}  // namespace vpatcher
