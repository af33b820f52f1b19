#include "patch/target_prescan.h"

#include "patch/file_source.h"
#include "patch/instance_search.h"
#include "patch/kept_patch_files.h"
#include "platform/signal_guard.h"
#include "scan/matcher_cache.h"

#include <algorithm>
#include <system_error>

namespace vpatcher {

PatternCopy copyOfPatterns(const PatchSet& set) {
    const BlockPatterns patterns = blockPatterns(set);
    PatternCopy copy;
    copy.templates.assign(patterns.templates.begin(), patterns.templates.end());
    copy.mask.assign(patterns.mask.begin(), patterns.mask.end());
    copy.length = patterns.length;
    return copy;
}

bool samePatterns(const PatternCopy& copy, const PatchSet& set) {
    const BlockPatterns patterns = blockPatterns(set);
    return copy.length == patterns.length && std::ranges::equal(copy.templates, patterns.templates) &&
           std::ranges::equal(copy.mask, patterns.mask);
}

namespace {

// A file whose bytes changed this close to the read may change again
// without a new stamp.
bool stampsSettled(const FileStatus& status, std::int64_t readStart) {
    return readStart - status.modified >= KeptPatchFiles::racyWindow;
}

}  // namespace

std::unique_ptr<PreScan> preScanTarget(const TargetPath& target, std::shared_ptr<const PatternCopy> patterns,
                                     MatcherCache& matchers) {
    auto scan = std::make_unique<PreScan>();
    const std::int64_t readStart = fileClockNow();
    scan->status = fileStatus(target.native);
    if (!scan->status.known || scan->status.size < 0 || scan->status.size > largestPreScanned) return nullptr;
    if (!stampsSettled(scan->status, readStart)) return nullptr;
    {
        InputFile file;
        if (!file.open(target.native)) return nullptr;
        scan->identity = file.identity();
        if (!scan->identity.known) return nullptr;
        // Where the status tells the file's number, it must be the file opened.
        if (scan->status.file != 0 && scan->identity.file != scan->status.file) return nullptr;
        const BlockPatterns sought{patterns->templates, patterns->mask, patterns->length};
        FileSource source(file);
        std::vector<std::int64_t>& marks = scan->marks;
        scan->result = findBlock(sought, source, 0, [&marks](std::int64_t count) { marks.push_back(count); },
                                matchers, ScanThreads{});
    }
    if (scan->result.status == ScanStatus::ReadError) return nullptr;
    // A change while it was read shows at the target's turn: its stamps were
    // old, so a write gives the file new ones.
    scan->patterns = std::move(patterns);
    return scan;
}

bool preScanHolds(const PreScan& scan, const FileStatus& now, const FileIdentity& opened, const PatchSet& set) {
    if (!now.known || !(now == scan.status)) return false;
    if (!scan.identity.sameFileAs(opened)) return false;
    return scan.patterns && samePatterns(*scan.patterns, set);
}

namespace {

// A pre-scan on a worker, where nothing may escape: a failure of any kind
// leaves the target to the run's own search, which meets it if it lasts.
std::unique_ptr<PreScan> preScanQuietly(const TargetPath& target, std::shared_ptr<const PatternCopy> patterns,
                                      MatcherCache& matchers) {
    try {
        return preScanTarget(target, std::move(patterns), matchers);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

TargetPipeline::TargetPipeline(const std::vector<TargetPath>& targets, unsigned workers)
    : targets_(targets), ahead_(std::size_t{workers} * targetsPerWorker) {
    // The workers start with the ending signals held, and keep them so: a
    // signal then always reaches the run's own thread, which holds it while
    // it writes a block.
    SignalGuard hold;
    for (unsigned i = 0; i < workers; ++i) {
        try {
            workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break;  // fewer workers, or none: the run searches the rest itself
        }
    }
}

TargetPipeline::~TargetPipeline() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void TargetPipeline::patternsLoaded(const PatchSet& set) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (patterns_ && samePatterns(*patterns_, set)) return;
    patterns_ = std::make_shared<const PatternCopy>(copyOfPatterns(set));
    work_.notify_all();
}

void TargetPipeline::reached(std::size_t index) {
    const std::lock_guard<std::mutex> hold(lock_);
    next_ = std::max(next_, index + 1);
    const std::size_t limit = std::min(targets_.size(), index + 1 + ahead_);
    // Usually one more target: one worker is enough, and a busy one takes
    // it up without being woken.
    for (std::size_t more = limit_; more < limit; ++more) work_.notify_one();
    limit_ = std::max(limit_, limit);
    std::erase_if(slots_, [index](const auto& entry) { return entry.first < index && entry.second.done; });
}

std::unique_ptr<PreScan> TargetPipeline::take(std::size_t index) {
    std::unique_lock<std::mutex> hold(lock_);
    const auto found = slots_.find(index);
    if (found == slots_.end()) return nullptr;
    waitedFor_ = index;
    done_.wait(hold, [&found] { return found->second.done; });
    waitedFor_ = nobody;
    std::unique_ptr<PreScan> scan = std::move(found->second.scan);
    slots_.erase(found);
    return scan;
}

void TargetPipeline::work() {
    MatcherCache matchers;  // this worker's own, kept from one target to the next
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        work_.wait(hold, [this] { return stopping_ || (patterns_ && next_ < limit_); });
        if (stopping_) return;
        const std::size_t index = next_++;
        std::shared_ptr<const PatternCopy> patterns = patterns_;
        slots_[index];
        hold.unlock();
        std::unique_ptr<PreScan> scan = preScanQuietly(targets_[index], std::move(patterns), matchers);
        hold.lock();
        Slot& slot = slots_[index];
        slot.scan = std::move(scan);
        slot.done = true;
        if (waitedFor_ == index) done_.notify_one();
    }
}

}  // namespace vpatcher
