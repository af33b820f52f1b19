#pragma once

#include "patch/patch_set.h"
#include "patch/rollback_record.h"
#include "patch/run_sink.h"
#include "patch/run_end.h"
#include "patch/target_path.h"
#include "platform/binary_file.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vpatcher {

// Whether the LENGTH bytes of block equal pattern at every fixed position
// of the set's mask.
bool matchesAtFixedPositions(const PatchSet& set, const unsigned char* block, const Bytes& pattern);

// The block an installation of `pattern` writes where `found` stands: the
// pattern at fixed positions, the found bytes at variable ones. Every tool
// that shows or writes an installation forms it here.
void installedBlock(const Bytes& mask, const Bytes& pattern, const unsigned char* found, unsigned char* out,
                    std::size_t length);

// Writes variant `chosen` over the block found at offset as variant `found`,
// keeping the target's bytes at variable positions, as one transaction.
// `analysed` is the identity of the file the scan read: only that very file,
// still holding the found variant at the same length, is made writable and
// written, under a lock that every run takes. Signals are held from the
// rollback record (rollback_record.h) to the change record's line: the block
// is written, forced to stable storage, read back and recorded before the
// sink hears it was installed. A failure on the way puts the old bytes and
// the permission bits back, and stops the run (exit code 2) with what was
// not done; a kill or a power loss leaves the rollback record for the next
// run (recovery.h).
RunEnd installVariant(PatchSet& set, const TargetPath& target, const FileIdentity& analysed, std::int64_t offset,
                   std::int16_t found, std::int16_t chosen, RunSink& sink);

// What one installation writes, for a run that says more than a variant.
struct BlockWrite {
    std::int64_t offset = 0;
    std::int16_t found = -1;
    std::int16_t chosen = -1;
    // Written instead of the chosen variant's block: the exact bytes of a
    // revert.
    const Bytes* bytes = nullptr;
    // The permission bits the target is left with (a revert); otherwise
    // those that made it writable.
    std::optional<std::uint32_t> mode;
    // The block must hold exactly the bytes of this digest (sha256:...),
    // its variable positions included.
    const std::string* digest = nullptr;
};

// Several installations as one: each block is written as its own
// transaction, but every block's rollback record and lock are kept until
// the last one is durable. Then commit() records them all and lets them go;
// otherwise putBack() (or the end of the group) puts every block back. A
// kill leaves the records, and the run marker that tells the next run they
// belong to a run that did not finish.
class InstallationGroup {
public:
    InstallationGroup() = default;
    InstallationGroup(const InstallationGroup&) = delete;
    InstallationGroup& operator=(const InstallationGroup&) = delete;
    ~InstallationGroup();

    // Makes the run marker, before any block's record; false when it cannot be.
    bool begin();
    // The blocks installed so far, each with its line for the change record,
    // go to the sink in one piece; then the marker and the records go.
    // A stop when the record or the marker refused: every block is put back.
    std::optional<RunEnd> commit(PatchSet& set, RunSink& sink);
    // Every block installed so far goes back, the last first, each told to
    // the sink; the records of those that cannot are kept with the marker.
    // False when one could not.
    bool putBack(RunSink& sink);
    std::size_t installed() const;

    struct Member {
        TargetPath target;
        InputFile current;  // open and locked from before the record to the group's end
        RollbackFile rollback;
        RollbackRecord record;
        std::uint32_t modeAfter = 0;
        bool installed = false;
        int slot = 0;  // of its rollback record: earlier members in the same file
    };
    Member& add(const TargetPath& target);
    // Whether an earlier member holds the lock of that file already: a
    // second lock of our own would wait for the first.
    bool holds(const FileIdentity& file) const;
    // How many members hold that file already: the slot of the next one's record.
    int membersIn(const FileIdentity& file) const;
    const std::string& marker() const { return marker_.path(); }

private:
    RunMarker marker_;
    std::vector<std::unique_ptr<Member>> members_;
    bool open_ = false;
};

// installVariant with more said: what to write and check, and, with a
// group, as part of it (nothing recorded yet: the group's commit does that).
RunEnd installBlock(PatchSet& set, const TargetPath& target, const FileIdentity& analysed, const BlockWrite& write,
                  RunSink& sink, InstallationGroup* group = nullptr);

// How long a target that another run holds is waited for.
inline constexpr std::chrono::milliseconds lockPatience{10000};

// "File " path " is in use by another program; nothing written".
RunEnd inUseStop(const std::string& path);

}  // namespace vpatcher
