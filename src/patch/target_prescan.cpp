#include "patch/target_prescan.h"

#include "patch/file_source.h"
#include "patch/instance_search.h"
#include "patch/kept_patch_files.h"
#include "platform/fault_injection.h"
#include "platform/signal_guard.h"
#include "scan/matcher_cache.h"

#include <algorithm>
#include <chrono>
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

// The target's bytes for as long as the pre-scan is wanted: then every read
// fails, which ends the search at once, and no view is given.
class WantedSource final : public ByteSource {
public:
    WantedSource(ByteSource& source, const PreScanWanted& wanted) : source_(source), wanted_(wanted) {}

    SourceRead readAt(std::int64_t offset, unsigned char* buffer, std::size_t count) override {
        if (!stillWanted()) return {0, true};
        return source_.readAt(offset, buffer, count);
    }
    SourceView viewAt(std::int64_t offset, std::size_t minimum) override {
        if (!stillWanted()) return {};
        return source_.viewAt(offset, minimum);
    }
    bool viewFailed() override { return source_.viewFailed(); }
    void dropView() override { source_.dropView(); }
    std::int64_t knownSize() const override { return source_.knownSize(); }
    std::size_t preferredReadBytes() const override { return source_.preferredReadBytes(); }

private:
    bool stillWanted() {
        if (!wanted_) return true;
        // The faulty test build's slow disk: nothing arrives while the run
        // is elsewhere, so the run always meets the pre-scan unfinished.
        while (faultArmed(FaultPoint::PreScanStall) && wanted_())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return wanted_();
    }

    ByteSource& source_;
    const PreScanWanted& wanted_;
};

}  // namespace

std::unique_ptr<PreScan> preScanTarget(const TargetPath& target, std::shared_ptr<const PatternCopy> patterns,
                                     MatcherCache& matchers, const PreScanWanted& wanted) {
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
        FileSource fileBytes(file);
        WantedSource source(fileBytes, wanted);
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

bool preScanHoldsByName(const PreScan& scan, const FileStatus& now, const PatchSet& set) {
    if (now.volume == 0 || now.file == 0) return false;
    return now.volume == scan.identity.volume && now.file == scan.identity.file &&
           preScanHolds(scan, now, scan.identity, set);
}

namespace {

// A pre-scan on a worker, where nothing may escape: a failure of any kind
// leaves the target to the run's own search, which meets it if it lasts.
std::unique_ptr<PreScan> preScanQuietly(const TargetPath& target, std::shared_ptr<const PatternCopy> patterns,
                                      MatcherCache& matchers, const PreScanWanted& wanted) {
    try {
        return preScanTarget(target, std::move(patterns), matchers, wanted);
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
    passed_.store(allPassed, std::memory_order_relaxed);  // the pre-scans under way stop
    work_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void TargetPipeline::patternsLoaded(const PatchSet& set) {
    // Only the run's thread changes patterns_: it reads it without the lock.
    if (patterns_ && samePatterns(*patterns_, set)) return;
    auto loaded = std::make_shared<const PatternCopy>(copyOfPatterns(set));
    const std::lock_guard<std::mutex> hold(lock_);
    patterns_ = std::move(loaded);
    work_.notify_all();
}

void TargetPipeline::reached(std::size_t index) {
    const std::lock_guard<std::mutex> hold(lock_);
    passOver(index);
    next_ = std::max(next_, index + 1);
    const std::size_t limit = std::min(targets_.size(), index + 1 + ahead_);
    // A few targets more at a time: a worker woken for them goes through
    // them without another wake-up, and a busy one takes them up unwoken.
    if (limit < limit_ + wakeUpBatch && limit < targets_.size()) return;
    for (std::size_t more = limit_; more < limit; ++more) work_.notify_one();
    limit_ = std::max(limit_, limit);
}

std::unique_ptr<PreScan> TargetPipeline::take(std::size_t index) {
    const std::lock_guard<std::mutex> hold(lock_);
    const auto found = slots_.find(index);
    std::unique_ptr<PreScan> scan;
    if (found != slots_.end() && found->second.done) scan = std::move(found->second.scan);
    passOver(index + 1);
    return scan;
}

bool TargetPipeline::preScanned(std::size_t index) {
    const std::lock_guard<std::mutex> hold(lock_);
    const auto found = slots_.find(index);
    return found != slots_.end() && found->second.done;
}

void TargetPipeline::passOver(std::size_t end) {
    if (end <= passed_.load(std::memory_order_relaxed)) return;
    passed_.store(end, std::memory_order_relaxed);
    // The results left behind go; a pre-scan under way goes when it stops.
    for (auto entry = slots_.begin(); entry != slots_.end() && entry->first < end;) {
        if (entry->second.done) {
            entry = slots_.erase(entry);
        } else {
            entry->second.dropped = true;
            ++entry;
        }
    }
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
        const PreScanWanted wanted = [this, index] { return this->wanted(index); };
        std::unique_ptr<PreScan> scan = preScanQuietly(targets_[index], std::move(patterns), matchers, wanted);
        hold.lock();
        const auto slot = slots_.find(index);
        if (slot->second.dropped) {
            slots_.erase(slot);
        } else {
            slot->second.scan = std::move(scan);
            slot->second.done = true;
        }
    }
}

}  // namespace vpatcher
