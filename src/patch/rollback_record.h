// The rollback record of an installation: what a block held before it was
// written, stored durably before its first byte changes and removed once the
// installation is durable and recorded. A run that finds one for a target
// (after a kill or a power loss) puts the old bytes back.
//
// It lives beside the target, as NAME.vpatcher-rollback, or, where the
// target's folder cannot take it, in the user's state folder as
// vpatcher/rollback/VOLUME-FILE.vpatcher-rollback, keyed by the target's
// identity. A text of its own, versioned, ending with a checksum: a record
// torn by a crash while it was written does not read back, and then the
// block was never touched.
#pragma once

#include "patch/patch_set.h"
#include "patch/target_path.h"
#include "platform/binary_file.h"
#include "scan/variants.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vpatcher {

struct RollbackRecord {
    FileIdentity identity;  // of the target
    std::int64_t offset = 0;
    std::int64_t size = 0;       // the target's length, which the installation keeps
    std::uint32_t mode = 0;      // the permission bits before the installation
    VariantIndex found = noVariant;
    VariantIndex chosen = noVariant;
    Bytes before;  // the block's bytes before
    Bytes after;   // and after
    // The run marker of a run that installs several blocks as one: while
    // it exists the run has not finished, and the block goes back; once it
    // is gone the run has, and the record only waits to be removed. Empty
    // for a block installed on its own.
    std::string group;
};

std::string encodeRollback(const RollbackRecord& record);
// Nothing for a text that is not a whole record of this version.
std::optional<RollbackRecord> decodeRollback(std::string_view text);

// Whether a found name is a rollback record's (NAME.vpatcher-rollback, or
// NAME.vpatcher-rollback.N): those never become targets.
bool isRollbackName(std::string_view name);

// The marker of a run that installs several blocks as one (RollbackRecord::
// group), in the state folder: made durably before the first block's record,
// removed durably once every block of the run is durable and recorded.
class RunMarker {
public:
    RunMarker() = default;
    RunMarker(const RunMarker&) = delete;
    RunMarker& operator=(const RunMarker&) = delete;
    bool create();
    bool remove();
    const std::string& path() const { return path_; }
    // Whether create could make one, asked before anything is made.
    static bool canCreate();

private:
    std::string path_;
    std::string folder_;
};

// A rollback record on disk.
class RollbackFile {
public:
    RollbackFile() = default;
    RollbackFile(const RollbackFile&) = delete;
    RollbackFile& operator=(const RollbackFile&) = delete;

    // Stores the record durably (the file and its folder flushed), beside
    // the target or else in the state folder; false when neither can be.
    // A group that writes several blocks of one target gives each further
    // block a slot of its own (1, 2, ...), NAME.vpatcher-rollback.N.
    bool store(const TargetPath& target, const RollbackRecord& record, int slot = 0);
    // Removes it durably; false when it stays.
    bool remove();
    // Whether store could keep a record for the target (of that identity),
    // asked before anything is made.
    static bool canStore(const TargetPath& target);

    // The record waiting for the target, beside it or in the state folder
    // under the identity of the file the path leads to; false when none.
    // The target is opened into file only where the state folder exists
    // and the name's status does not tell the file's identity: the file
    // may be left closed.
    bool find(const TargetPath& target, InputFile& file, int slot = 0);
    // Its text; false when it cannot be read.
    bool read(std::string& text) const;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string folder_;
};

}  // namespace vpatcher
