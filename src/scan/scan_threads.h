// How many threads a scan of a large target may share its work out to, and
// from what size on.
#pragma once

#include <cstdint>

namespace vpatcher {

struct ScanThreads {
    // Threads that search at once; with 1 the scan's own thread searches alone.
    unsigned count = 1;
    // Once the first reads and the first view went by, the rest is shared
    // out when the start positions left in the data's views number at
    // least this many.
    std::int64_t threshold = 16 << 20;
    // Start positions per range handed to a thread (rounded down to whole
    // windows of L): a range and the L - 1 bytes behind it fill one view of
    // 8 MiB.
    std::int64_t rangeBytes = (8 << 20) - (64 << 10);
};

// The processor's threads as the system tells them; 1 when it does not.
unsigned hardwareThreads();

// The most threads a scan uses, whatever the processor: each holds a view
// and a guard of its own (the platform keeps 64), and the page cache
// gives no more.
constexpr unsigned mostScanThreads = 32;

// As many threads as the processor runs at once, up to mostScanThreads, and
// at most cap where cap is above 0.
ScanThreads scanThreadsUpTo(unsigned cap);

}  // namespace vpatcher
