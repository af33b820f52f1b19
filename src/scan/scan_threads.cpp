/*
 * The thread count is the least of the processor's, mostScanThreads and a nonzero cap: 64 hardware
 * threads give 32, or 8 under cap 8.
 */
#include "scan/scan_threads.h"

#include <algorithm>
#include <thread>

namespace vpatcher {

unsigned hardwareThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

ScanThreads scanThreadsUpTo(unsigned cap) {
    ScanThreads threads;
    threads.count = std::min(hardwareThreads(), mostScanThreads);
    if (cap > 0) threads.count = std::min(threads.count, cap);
    return threads;
}

}  // namespace vpatcher
