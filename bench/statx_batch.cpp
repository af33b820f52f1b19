// Whether batching the status queries of the patch files through io_uring
// would make a search cheaper: the same files' statuses asked one call at a
// time, and as one batch of IORING_OP_STATX submitted and awaited in one
// io_uring_enter. Linux only; without liburing, through the raw calls.
//
//   bench_statx_batch PATCH_FILE...
//
// Prints microseconds per round (every file once), the best of five batches.
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include "best_time.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// One submission ring and its completions, mapped as the kernel lays them out.
class Ring {
public:
    // Any failed step returns early and leaves ready_ false, so a caller must ask ready() before
    // statusOfAll, which uses the mapped pointers unchecked.
    explicit Ring(unsigned entries) {
        io_uring_params params;
        std::memset(&params, 0, sizeof params);
        fd_ = static_cast<int>(syscall(__NR_io_uring_setup, entries, &params));
        if (fd_ < 0) return;
        // The offsets come from the kernel, so each size is the start of the trailing array plus
        // its length. With 64 submission entries the index array adds 64 * 4 = 256 bytes.
        const std::size_t sqBytes = params.sq_off.array + params.sq_entries * sizeof(unsigned);
        const std::size_t cqBytes = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
        auto map = [this](std::size_t bytes, off_t what) {
            void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_, what);
            return at == MAP_FAILED ? nullptr : static_cast<char*>(at);
        };
        char* sq = map(sqBytes, IORING_OFF_SQ_RING);
        char* cq = map(cqBytes, IORING_OFF_CQ_RING);
        // The entries themselves live in a third mapping; the submission ring holds only indices
        // into it.
        sqes_ = reinterpret_cast<io_uring_sqe*>(map(params.sq_entries * sizeof(io_uring_sqe), IORING_OFF_SQES));
        if (!sq || !cq || !sqes_) return;
        sqTail_ = reinterpret_cast<unsigned*>(sq + params.sq_off.tail);
        // The masks do not change once the ring is set up, so they are copied, while the heads and
        // tails stay pointers into the shared memory.
        sqMask_ = *reinterpret_cast<unsigned*>(sq + params.sq_off.ring_mask);
        sqArray_ = reinterpret_cast<unsigned*>(sq + params.sq_off.array);
        cqHead_ = reinterpret_cast<unsigned*>(cq + params.cq_off.head);
        cqTail_ = reinterpret_cast<unsigned*>(cq + params.cq_off.tail);
        cqMask_ = *reinterpret_cast<unsigned*>(cq + params.cq_off.ring_mask);
        cqes_ = reinterpret_cast<io_uring_cqe*>(cq + params.cq_off.cqes);
        ready_ = true;
    }
    bool ready() const { return ready_; }

    // The statuses of every path, in one submission; false when any failed.
    bool statusOfAll(const std::vector<const char*>& paths, std::vector<struct statx>& results) {
        // A plain read is enough here, because only this side moves the submission tail.
        unsigned tail = *sqTail_;
        for (std::size_t i = 0; i < paths.size(); ++i, ++tail) {
            // The tail counts on without being reset and the mask folds it into the ring: with 64
            // entries the mask is 63, so tail 64 lands in slot 0 and tail 65 in slot 1.
            const unsigned slot = tail & sqMask_;
            io_uring_sqe& entry = sqes_[slot];
            // A slot is used again in later rounds, so the fields not set below must be cleared of
            // old values.
            std::memset(&entry, 0, sizeof entry);
            entry.opcode = IORING_OP_STATX;
            entry.fd = AT_FDCWD;
            // For this operation addr is the path, len the mask of wanted fields and off the
            // address of the result. Both buffers must outlive the request, and results needs an
            // element for each path.
            entry.addr = reinterpret_cast<unsigned long>(paths[i]);
            entry.len = STATX_BASIC_STATS;
            entry.off = reinterpret_cast<unsigned long>(&results[i]);
            sqArray_[slot] = slot;
        }
        // The release order makes the filled entries visible before the new tail, so the kernel
        // cannot pick up a half-written one.
        std::atomic_ref<unsigned>(*sqTail_).store(tail, std::memory_order_release);
        const unsigned count = static_cast<unsigned>(paths.size());
        // The second count is the number of completions to wait for, so one call both submits the
        // batch and sleeps until it is done.
        if (syscall(__NR_io_uring_enter, fd_, count, count, IORING_ENTER_GETEVENTS, nullptr, 0) < 0) return false;
        unsigned head = *cqHead_;
        bool whole = true;
        // A negative res is an error number and turns the answer false, but the loop goes on, so
        // that no completion of this batch is left for the next call to count as its own.
        for (unsigned done = 0; done < count;) {
            const unsigned end = std::atomic_ref<unsigned>(*cqTail_).load(std::memory_order_acquire);
            for (; head != end; ++head, ++done) whole = whole && cqes_[head & cqMask_].res >= 0;
        }
        // Moving the head hands the completion slots back to the kernel; it comes last because the
        // slots may be overwritten from then on.
        std::atomic_ref<unsigned>(*cqHead_).store(head, std::memory_order_release);
        return whole;
    }

private:
    int fd_ = -1;
    bool ready_ = false;
    io_uring_sqe* sqes_ = nullptr;
    unsigned* sqTail_ = nullptr;
    unsigned sqMask_ = 0;
    unsigned* sqArray_ = nullptr;
    unsigned* cqHead_ = nullptr;
    unsigned* cqTail_ = nullptr;
    unsigned cqMask_ = 0;
    io_uring_cqe* cqes_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_statx_batch PATCH_FILE...\n");
        return 2;
    }
    const std::vector<const char*> paths(argv + 1, argv + argc);
    constexpr unsigned ringEntries = 64;
    // Each path takes one slot of a batch; a 65th would fold back to slot 0 and overwrite the
    // first entry before it was submitted.
    if (paths.size() > ringEntries) {
        std::fprintf(stderr, "bench_statx_batch: at most %u files\n", ringEntries);
        return 2;
    }
    constexpr int rounds = 5000;
    const double oneByOne = bestMicroseconds(rounds, [&](int) {
        struct ::stat info;
        for (const char* path : paths)
            if (::stat(path, &info) != 0) return false;
        return true;
    });
    std::printf("status of %zu files, one call each\t%.2f\n", paths.size(), oneByOne);
    Ring ring(ringEntries);
    // A kernel that refuses io_uring is a result and not an error: the line for single calls is
    // already printed and the exit status stays 0.
    if (!ring.ready()) {
        std::printf("io_uring\tnot available here\n");
        return 0;
    }
    // Allocated once outside the timed rounds, so the batch is measured without the cost of the
    // memory.
    std::vector<struct statx> results(paths.size());
    const double batched = bestMicroseconds(rounds / 5, [&](int) { return ring.statusOfAll(paths, results); });
    std::printf("status of %zu files, one io_uring batch\t%.2f\n", paths.size(), batched);
    return 0;
}
