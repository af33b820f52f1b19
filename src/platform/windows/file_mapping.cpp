#include "platform/os_file.h"

#include "platform/windows/file_handle.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace vpatcher {

namespace {

using windows::handleOf;

// The windows the handler may repair, one per thread that reads a window,
// whether it did, and whether zero pages took the view's place (which are
// then freed, not unmapped).
struct Guard {
    std::atomic<bool> taken{false};
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> fault{false};
    std::atomic<bool> replaced{false};
};

constexpr int guardCount = 64;
Guard guards[guardCount];
// Views are mapped and given back under this lock, and the handler holds it
// from the unmapping of a view to the zero pages in its place, so that no
// other thread's view lands at those addresses in between.
SRWLOCK viewLock = SRWLOCK_INIT;
// The handler is installed while any window is guarded.
SRWLOCK handlerLock = SRWLOCK_INIT;
int guardsInUse = 0;
PVOID handler = nullptr;

// A page of a mapped view that cannot be read raises EXCEPTION_IN_PAGE_ERROR
// (a failing device or network, a file cut short behind the system's back)
// on the thread that read it. Within a guarded window the view goes and
// zero pages take its place at the same address, and the read is retried
// there: the scan runs on to the window's end over zeros and then learns
// that the window failed. A vectored handler, as the GNU compilers have no
// __try.
LONG CALLBACK onPageError(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    const bool pageError =
        record->ExceptionCode == EXCEPTION_IN_PAGE_ERROR || record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION;
    if (!pageError || record->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
    const std::uintptr_t address = static_cast<std::uintptr_t>(record->ExceptionInformation[1]);
    for (Guard& guard : guards) {
        const std::uintptr_t begin = guard.begin.load();
        const std::uintptr_t end = guard.end.load();
        if (address < begin || address >= end) continue;
        if (guard.replaced.load()) return EXCEPTION_CONTINUE_SEARCH;
        void* base = reinterpret_cast<void*>(begin);
        AcquireSRWLockExclusive(&viewLock);
        if (!UnmapViewOfFile(base)) {
            ReleaseSRWLockExclusive(&viewLock);
            return EXCEPTION_CONTINUE_SEARCH;
        }
        guard.replaced.store(true);
        const bool zeros = VirtualAlloc(base, end - begin, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY) == base;
        ReleaseSRWLockExclusive(&viewLock);
        if (!zeros) return EXCEPTION_CONTINUE_SEARCH;  // nothing to read there any more: the program ends
        guard.fault.store(true);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

void holdHandler() {
    AcquireSRWLockExclusive(&handlerLock);
    if (guardsInUse++ == 0 && !handler) handler = AddVectoredExceptionHandler(1, onPageError);
    ReleaseSRWLockExclusive(&handlerLock);
}

void letHandlerGo() {
    AcquireSRWLockExclusive(&handlerLock);
    if (--guardsInUse == 0 && handler) {
        RemoveVectoredExceptionHandler(handler);
        handler = nullptr;
    }
    ReleaseSRWLockExclusive(&handlerLock);
}

}  // namespace

namespace os {

std::size_t secondLevelCacheBytes() {
    DWORD bytes = 0;
    GetLogicalProcessorInformation(nullptr, &bytes);
    if (bytes == 0) return 0;
    std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> entries(bytes / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION) +
                                                              1);
    bytes = static_cast<DWORD>(entries.size() * sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
    if (!GetLogicalProcessorInformation(entries.data(), &bytes)) return 0;
    entries.resize(bytes / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
    for (const SYSTEM_LOGICAL_PROCESSOR_INFORMATION& entry : entries)
        if (entry.Relationship == RelationCache && entry.Cache.Level == 2 && entry.Cache.Type != CacheInstruction)
            return entry.Cache.Size;
    return 0;
}

Handle openMapping(Handle file) {
    HANDLE section = CreateFileMappingW(handleOf(file), nullptr, PAGE_READONLY, 0, 0, nullptr);
    return section ? reinterpret_cast<Handle>(section) : noHandle;
}

void closeMapping(Handle, Handle mapping) { CloseHandle(handleOf(mapping)); }

std::size_t mappingAlignment() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwAllocationGranularity;
}

MappedWindow mapWindow(Handle mapping, std::int64_t offset, std::size_t size) {
    const std::uint64_t at = static_cast<std::uint64_t>(offset);
    AcquireSRWLockShared(&viewLock);
    void* base = MapViewOfFile(handleOf(mapping), FILE_MAP_READ, static_cast<DWORD>(at >> 32),
                               static_cast<DWORD>(at & 0xFFFFFFFFu), size);
    ReleaseSRWLockShared(&viewLock);
    if (!base) return {};
    return {static_cast<const unsigned char*>(base), size};
}

void unmapWindow(MappedWindow window, int guard) {
    bool replaced = false;
    if (guard >= 0 && guard < guardCount) {
        Guard& slot = guards[guard];
        replaced = slot.replaced.load();
        slot.begin.store(0);
        slot.end.store(0);
        slot.fault.store(false);
        slot.replaced.store(false);
        slot.taken.store(false);
        letHandlerGo();
    }
    if (!window.base) return;
    void* base = const_cast<unsigned char*>(window.base);
    AcquireSRWLockShared(&viewLock);
    if (replaced)
        VirtualFree(base, 0, MEM_RELEASE);
    else
        UnmapViewOfFile(base);
    ReleaseSRWLockShared(&viewLock);
}

int guardWindow(MappedWindow window) {
    if (!window.base) return noGuard;
    for (int number = 0; number < guardCount; ++number) {
        Guard& slot = guards[number];
        bool expected = false;
        if (!slot.taken.compare_exchange_strong(expected, true)) continue;
        const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(window.base);
        slot.fault.store(false);
        slot.replaced.store(false);
        slot.begin.store(begin);
        slot.end.store(begin + window.size);
        holdHandler();
        return number;
    }
    return noGuard;
}

bool windowFaulted(int guard) { return guard >= 0 && guard < guardCount && guards[guard].fault.load(); }

// Windows refuses to shrink a file while a view of it exists.
bool cutShortByName(const std::string&, std::int64_t) { return false; }

}  // namespace os

}  // namespace vpatcher
