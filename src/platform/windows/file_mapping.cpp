#include "platform/os_file.h"

#include "platform/windows/file_handle.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace vpatcher {

namespace {

using windows::handleOf;

// The window the handler may repair, whether it did, and the view it put
// zero pages in place of (which is then freed, not unmapped). The program
// reads its windows on one thread.
std::atomic<std::uintptr_t> guardedBegin{0};
std::atomic<std::uintptr_t> guardedEnd{0};
std::atomic<bool> guardedFault{false};
std::atomic<std::uintptr_t> replacedView{0};
PVOID handler = nullptr;

// A page of a mapped view that cannot be read raises EXCEPTION_IN_PAGE_ERROR
// (a failing device or network, a file cut short behind the system's back).
// Within the guarded window the view goes and zero pages take its place at
// the same address, and the read is retried there: the scan runs on to the
// window's end over zeros and then learns that the window failed. A vectored
// handler, as the GNU compilers have no __try.
LONG CALLBACK onPageError(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    const bool pageError =
        record->ExceptionCode == EXCEPTION_IN_PAGE_ERROR || record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION;
    if (!pageError || record->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
    const std::uintptr_t address = static_cast<std::uintptr_t>(record->ExceptionInformation[1]);
    const std::uintptr_t begin = guardedBegin.load();
    const std::uintptr_t end = guardedEnd.load();
    if (address < begin || address >= end || replacedView.load() == begin) return EXCEPTION_CONTINUE_SEARCH;
    void* base = reinterpret_cast<void*>(begin);
    if (!UnmapViewOfFile(base)) return EXCEPTION_CONTINUE_SEARCH;
    replacedView.store(begin);
    if (VirtualAlloc(base, end - begin, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY) != base) {
        replacedView.store(0);
        return EXCEPTION_CONTINUE_SEARCH;  // nothing to read there any more: the program ends
    }
    guardedFault.store(true);
    return EXCEPTION_CONTINUE_EXECUTION;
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
    void* base = MapViewOfFile(handleOf(mapping), FILE_MAP_READ, static_cast<DWORD>(at >> 32),
                               static_cast<DWORD>(at & 0xFFFFFFFFu), size);
    if (!base) return {};
    return {static_cast<const unsigned char*>(base), size};
}

void unmapWindow(MappedWindow window) {
    if (!window.base) return;
    void* base = const_cast<unsigned char*>(window.base);
    if (replacedView.load() == reinterpret_cast<std::uintptr_t>(base)) {
        VirtualFree(base, 0, MEM_RELEASE);
        replacedView.store(0);
        return;
    }
    UnmapViewOfFile(base);
}

void guardWindow(MappedWindow window) {
    guardedBegin.store(0);
    guardedEnd.store(0);
    guardedFault.store(false);
    if (!window.base) {
        if (handler) RemoveVectoredExceptionHandler(handler);
        handler = nullptr;
        return;
    }
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(window.base);
    guardedBegin.store(begin);
    guardedEnd.store(begin + window.size);
    if (!handler) handler = AddVectoredExceptionHandler(1, onPageError);
}

bool windowFaulted() { return guardedFault.load(); }

// Windows refuses to shrink a file while a view of it exists.
bool truncateForTest(Handle, std::int64_t) { return false; }

}  // namespace os

}  // namespace vpatcher
