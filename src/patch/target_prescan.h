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

#include <atomic>
#include <condition_variable>
#include <map>
#include <cstddef>
#include <cstdint>
#include <functional>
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

// Whether a pre-scan under way may still be used; once false, it stays so.
using PreScanWanted = std::function<bool()>;

// Searches the target as its first search would, telling nothing: empty
// when the file cannot be looked at, opened or read, is larger than
// largestPreScanned, or changed within the racy window before the read (its
// stamps then say nothing of its bytes), and when it is no longer wanted
// (then it ends at its next read).
// The matcher is the caller's, kept for its next pre-scan.
std::unique_ptr<PreScan> preScanTarget(const TargetPath& target, std::shared_ptr<const PatternCopy> patterns,
                                     MatcherCache& matchers, const PreScanWanted& wanted = {});

// Whether the pre-scan stands for the search the run is about to make: the
// target opened now is the file pre-scanned, its status (taken after the
// open) is the one the pre-scan saw, and the patch files loaded for this
// search are byte for byte those it used.
bool preScanHolds(const PreScan& scan, const FileStatus& now, const FileIdentity& opened, const PatchSet& set);
// The same without an open, where the name's status tells the file's volume
// and number: they must be those of the file pre-scanned. False where the
// status does not tell them (the target must then be opened to know).
bool preScanHoldsByName(const PreScan& scan, const FileStatus& now, const PatchSet& set);

// A few workers that pre-scan the targets ahead of the one the run is at,
// in order. Never more than targetsPerWorker for each worker beyond the
// run's own are taken up (enough that a worker rarely waits for the run);
// their results wait until the run takes them. The run never waits for a
// worker: a pre-scan not done when the run takes its target is dropped, and
// stops at its next read. Stopped and joined when it ends.
class TargetPipeline {
public:
    static constexpr std::size_t targetsPerWorker = 8;
    // The workers are given the targets ahead this many at a time.
    static constexpr std::size_t wakeUpBatch = targetsPerWorker / 2;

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
    // The pre-scan of target index, if it is done; nothing, at once, when it
    // is still under way, was not taken up, or found nothing usable. Either
    // way the target is no longer pre-scanned.
    std::unique_ptr<PreScan> take(std::size_t index);
    // Whether the pre-scan of target index is done and waits to be taken.
    bool preScanned(std::size_t index);

private:
    struct Slot {
        bool done = false;
        bool dropped = false;           // taken while under way: its result is not wanted
        std::unique_ptr<PreScan> scan;  // none: nothing usable
    };
    void work();
    // Drops what was pre-scanned of the targets below end, and stops the
    // pre-scans of those under way.
    void passOver(std::size_t end);
    bool wanted(std::size_t index) const { return passed_.load(std::memory_order_relaxed) <= index; }

    const std::vector<TargetPath>& targets_;
    const std::size_t ahead_;
    std::mutex lock_;
    std::condition_variable work_;  // for the workers: a target to take up, or the end
    // The targets below it are the run's own now: their pre-scans stop.
    std::atomic<std::size_t> passed_{0};
    static constexpr std::size_t allPassed = static_cast<std::size_t>(-1);
    std::shared_ptr<const PatternCopy> patterns_;  // none until the first load; set by the run's thread
    std::size_t next_ = 1;   // the next target to take up; the run is at target 0 first
    std::size_t limit_ = 1;  // targets below it may be taken up
    bool stopping_ = false;
    std::map<std::size_t, Slot> slots_;  // the targets taken up and not yet taken back
    std::vector<std::thread> workers_;
};

}  // namespace vpatcher
