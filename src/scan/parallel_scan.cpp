#include "scan/parallel_scan.h"

#include "scan/hit_search.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <new>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace vpatcher {

namespace {

// A thread looks whether its range is still wanted this often, in start
// positions, within a view.
constexpr std::size_t stepPositions = 1 << 20;
// A view is asked for at least this many bytes (fewer only at a range's end).
constexpr std::size_t smallestView = 65536;

struct Range {
    std::int64_t begin = 0;  // start positions, counted from the start offset
    std::int64_t end = 0;
};

// Unsearched: no view, or no memory on that thread; the scan's own thread
// goes on from the range's start and meets the same or not.
enum class State { Pending, Missed, Found, Failed, Unsearched };

struct RangeOutcome {
    State state = State::Pending;
    std::int64_t position = 0;
    VariantIndex variant = noVariant;
    std::vector<unsigned char> block;
};

// What the threads share.
struct Work {
    const std::vector<Range>& ranges;
    std::int64_t start;
    std::size_t length;
    std::atomic<std::size_t> next{0};     // the next range to take
    std::atomic<std::size_t> decided;     // ranges behind this one are not wanted
    std::mutex lock;                      // for outcomes
    std::condition_variable settled;
    std::vector<RangeOutcome> outcomes;

    Work(const std::vector<Range>& r, std::int64_t s, std::size_t l)
        : ranges(r), start(s), length(l), decided(r.size()), outcomes(r.size()) {}

    bool wanted(std::size_t range) const { return range <= decided.load(std::memory_order_relaxed); }

    void decide(std::size_t range) {
        std::size_t now = decided.load();
        while (range < now && !decided.compare_exchange_weak(now, range)) {
        }
    }
};

// One range through the thread's own views; Pending when it is given up.
RangeOutcome searchRange(Work& work, std::size_t index, MultiMatcher& matcher, ByteSource& views) {
    const Range range = work.ranges[index];
    const std::int64_t length = static_cast<std::int64_t>(work.length);
    HitSearch hits(&matcher, work.length);
    RangeOutcome outcome;
    std::int64_t position = range.begin;
    while (position < range.end && !hits.settled(position)) {
        const std::size_t needed = static_cast<std::size_t>(range.end - position + length - 1);
        const SourceView view =
            views.viewAt(work.start + position, std::min(needed, std::max(smallestView, work.length)));
        if (view.data == nullptr || view.count < work.length) {
            outcome.state = State::Unsearched;
            return outcome;
        }
        const std::size_t positions = static_cast<std::size_t>(std::min<std::int64_t>(
            static_cast<std::int64_t>(wholeBlockStarts(view.count, work.length)), range.end - position));
        std::size_t done = 0;
        while (done < positions && !hits.settled(position + static_cast<std::int64_t>(done))) {
            if (!work.wanted(index)) return outcome;
            done = hits.search(view.data, position, done, std::min(positions, done + stepPositions));
        }
        // A view that could not be read in full showed other bytes than the
        // data's: neither its hits nor its misses count.
        if (views.viewFailed()) {
            outcome.state = State::Failed;
            return outcome;
        }
        position += static_cast<std::int64_t>(positions);
    }
    outcome.state = hits.found() ? State::Found : State::Missed;
    if (hits.found()) {
        outcome.position = hits.position();
        outcome.variant = hits.variant();
        outcome.block = std::move(hits.block());
    }
    return outcome;
}

void searchRanges(Work& work, MultiMatcher& matcher, ByteSource& views) {
    for (;;) {
        const std::size_t index = work.next.fetch_add(1);
        if (index >= work.ranges.size() || !work.wanted(index)) return;
        RangeOutcome outcome;
        try {
            outcome = searchRange(work, index, matcher, views);
        } catch (const std::bad_alloc&) {
            outcome = RangeOutcome{};
            outcome.state = State::Unsearched;
        }
        if (outcome.state == State::Pending) return;  // given up: a range before it decided
        if (outcome.state != State::Missed) work.decide(index);
        {
            const std::lock_guard<std::mutex> hold(work.lock);
            work.outcomes[index] = std::move(outcome);
        }
        work.settled.notify_one();
    }
}

// The threads, told to stop and joined when the scan ends, however it ends.
class Crew {
public:
    explicit Crew(Work& work) : work_(work) {}
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;
    ~Crew() {
        work_.decide(0);
        for (std::thread& thread : threads_) thread.join();
    }

    // False when the system gives no further thread.
    bool add(MultiMatcher& matcher, ByteSource& views) {
        try {
            threads_.emplace_back([this, &matcher, &views] { searchRanges(work_, matcher, views); });
        } catch (const std::system_error&) {
            return false;
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    bool empty() const { return threads_.empty(); }

private:
    Work& work_;
    std::vector<std::thread> threads_;
};

std::vector<Range> cutRanges(std::int64_t from, std::int64_t end, std::int64_t length, std::int64_t rangeBytes) {
    // Cuts at window boundaries, kL + 1 counted from the start offset.
    const std::int64_t step = std::max<std::int64_t>(1, rangeBytes / length) * length;
    std::vector<Range> ranges;
    for (std::int64_t begin = from; begin < end;) {
        const std::int64_t cut = std::min(end, (begin - 1) / step * step + step + 1);
        ranges.push_back({begin, cut});
        begin = cut;
    }
    return ranges;
}

}  // namespace

ParallelOutcome scanInParallel(const MultiMatcher& matcher, std::size_t length, ByteSource& source,
                               std::int64_t start, std::int64_t from, const ScanThreads& threads,
                               const WindowsSearched& progress) {
    ParallelOutcome result;
    result.searched = from;
    const std::int64_t blockLength = static_cast<std::int64_t>(length);
    const std::int64_t size = source.knownSize();
    if (threads.count < 2 || length == 0 || size < 0 || from < 1) return result;
    // The views end viewPadding bytes before the end of the data: positions
    // below viewable have their block in them. The last range ends at a
    // window boundary.
    const std::int64_t viewable = size - start - blockLength - static_cast<std::int64_t>(viewPadding) + 1;
    if (viewable < 1) return result;
    const std::int64_t end = (viewable - 1) / blockLength * blockLength + 1;
    if (end - from < std::max<std::int64_t>(threads.threshold, 1)) return result;

    const std::vector<Range> ranges = cutRanges(from, end, blockLength, threads.rangeBytes);
    const std::size_t count = std::min<std::size_t>(threads.count, ranges.size());
    // Without the memory for the threads' matchers and views, the scan's own
    // thread searches on alone.
    std::vector<MultiMatcher> matchers;
    std::vector<std::unique_ptr<ByteSource>> views;
    try {
        matchers.resize(count);
        for (std::size_t k = 0; k < count; ++k) {
            copyMatcher(matchers[k], matcher);
            views.push_back(source.concurrentViews());
            if (!views.back()) return result;
        }
    } catch (const std::bad_alloc&) {
        return result;
    }

    Work work(ranges, start, length);
    Crew crew(work);
    for (std::size_t k = 0; k < count; ++k)
        if (!crew.add(matchers[k], *views[k])) break;
    if (crew.empty()) return result;

    // The outcomes in file order, the marks as the searched prefix grows.
    for (std::size_t index = 0; index < ranges.size(); ++index) {
        RangeOutcome outcome;
        {
            std::unique_lock<std::mutex> hold(work.lock);
            work.settled.wait(hold, [&] { return work.outcomes[index].state != State::Pending; });
            outcome = std::move(work.outcomes[index]);
        }
        switch (outcome.state) {
        case State::Missed:
            result.searched = ranges[index].end;
            progress(windowsStarted(result.searched, blockLength));
            continue;
        case State::Found:
            result.kind = ParallelOutcome::Kind::Found;
            result.position = outcome.position;
            result.variant = outcome.variant;
            result.block = std::move(outcome.block);
            progress(windowOf(result.position, blockLength) + 1);
            return result;
        case State::Failed:
            result.kind = ParallelOutcome::Kind::Failed;
            return result;
        case State::Unsearched:
        case State::Pending:
            return result;
        }
    }
    return result;
}

}  // namespace vpatcher
