// What a run tells as it goes, and the answers it asks for. vpatcher's
// console dialogue is one sink; vpatch-check's record of everything the run
// would find is another. The run itself writes nothing.
#pragma once

#include "patch/patch_set.h"
#include "patch/run_end.h"
#include "patch/target_path.h"
#include "platform/binary_file.h"
#include "scan/variants.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vpatcher {

struct FoundInstance {
    VariantIndex variant = noVariant;
    std::int64_t offset = 0;    // of the block
    std::int64_t instance = 1;  // counted from 1 for each target
    // False for instances beyond the first with MULTI_INST off, which only a
    // run that lists every instance goes on to find.
    bool reported = true;
    const Bytes* block = nullptr;  // the LENGTH bytes found
    FileIdentity analysed;         // of the file the search read
};

// A block as an installation wrote it.
struct InstalledBlock {
    std::int64_t offset = 0;
    VariantIndex found = noVariant;   // the variant the block held
    VariantIndex chosen = noVariant;  // the variant written over it
    const unsigned char* before = nullptr;  // the LENGTH bytes it held
    const unsigned char* after = nullptr;   // the LENGTH bytes it holds now
    std::size_t length = 0;
    // The target's permission bits before the installation and after it
    // (POSIX mode bits; on Windows 0444 for a read-only file, else 0666).
    std::uint32_t modeBefore = 0;
    std::uint32_t modeAfter = 0;
};

// The answer to a found instance.
// A block and the target it was installed in, as a group of installations
// records them.
struct RecordedChange {
    const TargetPath* target = nullptr;
    InstalledBlock block;
};

struct Choice {
    enum class Kind {
        Leave,        // "x": the file stays as it is; the search goes on behind the block
        Install,      // the variant's template over the block
        LeaveTarget,  // as Leave, and no further instance of this target is sought
    };
    Kind kind = Kind::Leave;
    VariantIndex variant = noVariant;  // Install only
};

class RunSink {
public:
    virtual ~RunSink() = default;

    // DEST_MASK names no file: the run ends with exit code 0.
    virtual void noTargets(const std::string& destMask) = 0;
    // An instance search begins from startOffset (0 for a target's first):
    // the patch files are loaded and the target is open.
    virtual void analysing(const TargetPath& target, std::int64_t startOffset) = 0;
    // The search told by analysing now reads the target: about bytes of it,
    // -1 when not known. Not told when what it finds is known already.
    virtual void scanning(std::int64_t /*bytes*/) {}
    // An interrupted installation's old bytes are back in the target, before
    // its first search.
    virtual void restored(const TargetPath&) {}
    // Progress marks of the scan, a count at a time.
    virtual void progress(std::int64_t marks) = 0;
    // The search from startOffset found nothing (more).
    virtual void notFound(const TargetPath& target, std::int64_t startOffset) = 0;
    virtual Choice found(const PatchSet& set, const TargetPath& target, const FoundInstance& instance) = 0;
    // The chosen variant is about to be written: the block still holds what
    // was found, and nothing has been written yet.
    virtual void installing(const PatchSet& set, const TargetPath& target, VariantIndex chosen) = 0;
    // The block is written and durable, signals are held: the change is
    // recorded, silently (no console output here), and durably. A stop means
    // the record could not be written: the installation puts the block back.
    virtual std::optional<RunEnd> recordChange(const PatchSet&, const TargetPath&, const InstalledBlock&) {
        return std::nullopt;
    }
    // The same for the blocks of a group of installations, all durable, in
    // one piece: all of them are recorded, or none.
    virtual std::optional<RunEnd> recordChanges(const PatchSet& set, const std::vector<RecordedChange>& changes) {
        for (const RecordedChange& change : changes)
            if (std::optional<RunEnd> stop = recordChange(set, *change.target, change.block)) return stop;
        return std::nullopt;
    }
    // A block of a group that did not complete is back as it was.
    virtual void putBack(const TargetPath&) {}
    // A found instance reported without a menu: the answer comes from a plan.
    virtual void reported(const PatchSet&, const TargetPath&, const FoundInstance&) {}
    // Written, flushed to stable storage, recorded and closed.
    virtual void installed(const PatchSet& set, const TargetPath& target, const InstalledBlock& block) = 0;
    // A stop the sink asks for, such as when its own output failed. The run
    // asks at every point where no block is being written.
    virtual std::optional<RunEnd> interruption() { return std::nullopt; }
};

struct RunOptions {
    // Search these files instead of those DEST_MASK names; the hint for no
    // match is not given then.
    std::optional<std::vector<TargetPath>> targets;
    // Go on searching behind the first instance with MULTI_INST off; the
    // later instances are told as not reported and never installed.
    bool followUnreported = false;
    // The patch set's templates and mask are in memory already, as a tool
    // that makes a patch has them: no patch file is read before a search.
    bool filesInMemory = false;
    // Put back what an interrupted installation left (recovery.h) before a
    // target's first search; a tool that changes nothing leaves it.
    bool restoreInterrupted = false;
};

}  // namespace vpatcher
