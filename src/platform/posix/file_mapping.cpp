#include "platform/os_file.h"

#include "platform/posix/file_handle.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace vpatcher {

namespace {

std::size_t pageBytes() {
    static const std::size_t bytes = [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<std::size_t>(size) : std::size_t{4096};
    }();
    return bytes;
}

// The windows the handler may repair, one per thread that reads a window,
// and whether it did. Plain atomics of a lock-free kind: the handler reads
// them between any two instructions of a scan.
struct Guard {
    std::atomic<bool> taken{false};
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> fault{false};
};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

constexpr int guardCount = 64;
Guard guards[guardCount];
std::atomic<std::uintptr_t> guardedPage{4096};

// The handler is installed while any window is guarded.
std::mutex handlerLock;
int guardsInUse = 0;
struct ::sigaction previousAction;
bool handlerInstalled = false;

// A read of a page of the mapping that the file no longer holds raises
// SIGBUS, on the thread that read it. Within a guarded window, the rest of
// the window from that page on becomes anonymous zero pages and the read is
// retried there: nothing is unwound, the scan runs on to the window's end
// over zeros and then learns that the window failed. Only system calls are
// made here (mmap is one on Linux and the BSDs, though POSIX does not list
// it as safe in a handler).
void onBusError(int, siginfo_t* info, void*) {
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Guard& guard : guards) {
        const std::uintptr_t begin = guard.begin.load(std::memory_order_relaxed);
        const std::uintptr_t end = guard.end.load(std::memory_order_relaxed);
        if (address < begin || address >= end) continue;
        const std::uintptr_t page = address - address % guardedPage.load(std::memory_order_relaxed);
        void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros == MAP_FAILED) break;
        guard.fault.store(true, std::memory_order_relaxed);
        return;
    }
    // Not a window's: the fault, raised again when the access is retried,
    // ends the program as it would have without the guard.
    ::sigaction(SIGBUS, &previousAction, nullptr);
}

void holdHandler() {
    const std::lock_guard<std::mutex> hold(handlerLock);
    if (guardsInUse++ > 0 || handlerInstalled) return;
    struct ::sigaction action = {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    handlerInstalled = ::sigaction(SIGBUS, &action, &previousAction) == 0;
}

void letHandlerGo() {
    const std::lock_guard<std::mutex> hold(handlerLock);
    if (--guardsInUse > 0 || !handlerInstalled) return;
    ::sigaction(SIGBUS, &previousAction, nullptr);
    handlerInstalled = false;
}

}  // namespace

namespace os {

using posix::fdOf;

Handle openMapping(Handle file) { return file; }

void closeMapping(Handle, Handle) {}

std::size_t mappingAlignment() { return pageBytes(); }

MappedWindow mapWindow(Handle mapping, std::int64_t offset, std::size_t size) {
    void* base = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fdOf(mapping), static_cast<off_t>(offset));
    if (base == MAP_FAILED) return {};
    // Read ahead of the scan, and drop what lies behind it.
    ::madvise(base, size, MADV_SEQUENTIAL);
    return {static_cast<const unsigned char*>(base), size};
}

void unmapWindow(MappedWindow window, int guard) {
    if (guard >= 0 && guard < guardCount) {
        // The guard goes first: once unmapped, the addresses may serve
        // another thread's window.
        Guard& slot = guards[guard];
        slot.begin.store(0, std::memory_order_relaxed);
        slot.end.store(0, std::memory_order_relaxed);
        slot.fault.store(false, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        slot.taken.store(false, std::memory_order_release);
        letHandlerGo();
    }
    if (window.base) ::munmap(const_cast<unsigned char*>(window.base), window.size);
}

int guardWindow(MappedWindow window) {
    if (!window.base) return noGuard;
    for (int number = 0; number < guardCount; ++number) {
        Guard& slot = guards[number];
        bool expected = false;
        if (!slot.taken.compare_exchange_strong(expected, true, std::memory_order_acquire)) continue;
        guardedPage.store(pageBytes(), std::memory_order_relaxed);
        const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(window.base);
        const std::uintptr_t pages = (window.size + pageBytes() - 1) / pageBytes() * pageBytes();
        slot.fault.store(false, std::memory_order_relaxed);
        slot.begin.store(begin, std::memory_order_relaxed);
        slot.end.store(begin + pages, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        holdHandler();
        return number;
    }
    return noGuard;
}

bool windowFaulted(int guard) {
    if (guard < 0 || guard >= guardCount) return false;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return guards[guard].fault.load(std::memory_order_relaxed);
}

bool cutShortByName(const std::string& path, std::int64_t size) {
    return ::truncate(path.c_str(), static_cast<off_t>(size)) == 0;
}

}  // namespace os

}  // namespace vpatcher
