// A target's first search worked out ahead, read-only, on another thread,
// while the run is still busy with earlier targets. The run uses what a
// pre-scan found only when nothing it depended on has changed since: the
// file (identity, size, stamps) and the templates and mask, byte for byte.
// Otherwise it searches the target itself, as it always does.
#pragma once

#include "patch/patch_set.h"
#include "patch/target_path.h"
#include "platform/binary_file.h"
#include "platform/file_status.h"
#include "scan/block_search.h"
#include "scan/matcher_cache.h"

#include <condition_variable>
#include <map>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vpatcher {

// The templates in use and the mask, as one search loaded them.
struct PatternCopy {
    std::vector<Bytes> templates;
    Bytes mask;
    std::size_t length = 0;
};

PatternCopy copyOfPatterns(const PatchSet& set);
bool samePatterns(const PatternCopy& copy, const PatchSet& set);

// What a target's first search found, from offset 0.
struct PreScan {
    // The target's status before it was opened, and the identity of the
    // file that opened (a name's status does not tell it everywhere).
    FileStatus status;
    FileIdentity identity;
    std::shared_ptr<const PatternCopy> patterns;
    ScanResult result;               // never ReadError: such a pre-scan is dropped
    std::vector<std::int64_t> marks;  // the progress batches, in the order told
};

// The largest target pre-scanned: a larger one is searched on the threads
// of its own scan when its turn comes, and a pre-scan's work is bounded.
inline constexpr std::int64_t largestPreScanned = 16 << 20;

// Searches the target as its first search would, telling nothing: empty
// when the file cannot be looked at, opened or read, is larger than
// largestPreScanned, or changed within the racy window before the read (its
// stamps then say nothing of its bytes).
// The matcher is the caller's, kept for its next pre-scan.
std::unique_ptr<PreScan> preScanTarget(const TargetPath& target, std::shared_ptr<const PatternCopy> patterns,
                                     MatcherCache& matchers);

// Whether the pre-scan stands for the search the run is about to make: the
// target opened now is the file pre-scanned, its status (taken after the
// open) is the one the pre-scan saw, and the patch files loaded for this
// search are byte for byte those it used.
bool preScanHolds(const PreScan& scan, const FileStatus& now, const FileIdentity& opened, const PatchSet& set);

// A few workers that pre-scan the targets ahead of the one the run is at,
// in order. Never more than targetsPerWorker for each worker beyond the
// run's own are taken up (enough that a worker rarely waits for the run, or
// the run for a worker); their results wait until the run takes them.
// Stopped and joined when it ends: a target being pre-scanned is bounded in
// size.
class TargetPipeline {
public:
    static constexpr std::size_t targetsPerWorker = 8;

    TargetPipeline(const std::vector<TargetPath>& targets, unsigned workers);
    ~TargetPipeline();
    TargetPipeline(const TargetPipeline&) = delete;
    TargetPipeline& operator=(const TargetPipeline&) = delete;

    // The templates and mask loaded for the search under way: the pattern
    // copy that pre-scans started from now on use.
    void patternsLoaded(const PatchSet& set);
    // The run is at target index: the targets up to a few ahead of it may
    // be pre-scanned.
    void reached(std::size_t index);
    // The pre-scan of target index, once done; nothing when it was not
    // taken up (it then never is) or found nothing usable.
    std::unique_ptr<PreScan> take(std::size_t index);

private:
    struct Slot {
        bool done = false;
        std::unique_ptr<PreScan> scan;  // none: nothing usable
    };
    void work();

    const std::vector<TargetPath>& targets_;
    const std::size_t ahead_;
    std::mutex lock_;
    static constexpr std::size_t nobody = static_cast<std::size_t>(-1);
    std::condition_variable work_;  // for the workers: a target to take up, or the end
    std::condition_variable done_;  // for the run: the pre-scan it waits for is done
    std::size_t waitedFor_ = nobody;
    std::shared_ptr<const PatternCopy> patterns_;  // none until the first load
    std::size_t next_ = 1;   // the next target to take up; the run is at target 0 first
    std::size_t limit_ = 1;  // targets below it may be taken up
    bool stopping_ = false;
    std::map<std::size_t, Slot> slots_;  // the targets taken up and not yet taken back
    std::vector<std::thread> workers_;
};

}  // namespace vpatcher
