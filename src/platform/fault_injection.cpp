/*
 * Keeps the armed faults as one bit per FaultPoint in a shared mask, which the queries test and
 * faultOnceAt also clears. The first query fills the mask from VPATCHER_FAULTS unless armFaults
 * has already run. The functions before the #ifdef compile in both builds; where faultAt is a
 * constant false, they do nothing.
 */
#include "platform/fault_injection.h"

#include "platform/console.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

namespace vpatcher {

void allocationFault() {
    if (faultAt(FaultPoint::Allocation)) throw std::bad_alloc();
}

bool faultArmed(FaultPoint point) { return faultAt(point); }

void endAbruptlyAt(FaultPoint point) {
    // _Exit skips atexit handlers, static destructors and stream buffers; 137 is 128 + 9, a
    // shell's status for SIGKILL.
    if (faultAt(point)) std::_Exit(137);
}

void traceStep(std::string_view step) {
    if (!faultAt(FaultPoint::Trace)) return;
    const std::string line = "trace: " + std::string(step) + "\n";
    static_cast<void>(console::writeErrorBytes(line));
}

#ifdef VPATCHER_FAULT_INJECTION

namespace {

struct FaultName {
    std::string_view name;
    FaultPoint point;
};

constexpr FaultName faultNames[] = {
    {"attr", FaultPoint::MakeWritable}, {"rw-open", FaultPoint::ReadWriteOpen},
    {"rw-read", FaultPoint::ReadWriteRead}, {"seek", FaultPoint::Seek},
    {"write", FaultPoint::Write},       {"sync", FaultPoint::Sync},
    {"close", FaultPoint::Close},       {"input-read", FaultPoint::InputRead},
    {"slow-write", FaultPoint::SlowWrite}, {"alloc", FaultPoint::Allocation},
    {"short-write", FaultPoint::ShortWrite}, {"reserve", FaultPoint::Reserve},
    {"rw-identity", FaultPoint::ReadWriteIdentity}, {"trace", FaultPoint::Trace},
    {"shrink-mapped", FaultPoint::ShrinkMapped},
    {"shrink-before-write", FaultPoint::ShrinkBeforeWrite},
    {"rollback-beside", FaultPoint::RollbackBeside}, {"lock-wait", FaultPoint::LockWait},
    {"held-change", FaultPoint::HeldChange}, {"read-back-change", FaultPoint::ReadBackChange},
    {"shrink-in-write", FaultPoint::ShrinkInWrite},
    {"log-write", FaultPoint::LogWrite}, {"log-short", FaultPoint::LogShortWrite},
    {"dir-read", FaultPoint::DirectoryRead},
    {"third-write", FaultPoint::ThirdWrite}, {"deny-read-only", FaultPoint::DenyReadOnly},
    {"kill-between", FaultPoint::KillBetween}, {"prescan-stall", FaultPoint::PreScanStall},
};

// Atomic: the threads of a scan ask too.
std::atomic<std::uint64_t> armed{0};
// Set by a direct armFaults call too, which keeps the environment from replacing that choice
// later.
std::atomic<bool> fromEnvironment{false};

std::uint64_t bit(FaultPoint point) { return std::uint64_t{1} << static_cast<unsigned>(point); }

}  // namespace

// Replaces the whole set: "write,sync" gives bits 4 and 5, so 48. Unknown names are ignored, and
// spaces are not trimmed.
void armFaults(std::string_view names) {
    std::uint64_t bits = 0;
    while (!names.empty()) {
        std::size_t comma = names.find(',');
        std::string_view name = names.substr(0, comma);
        for (const FaultName& entry : faultNames)
            if (entry.name == name) bits |= bit(entry.point);
        // Without the npos test, npos + 1 would wrap to 0 and the last name would repeat forever.
        names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
    }
    // The mask goes first, so a thread that sees the flag set also finds the mask filled.
    armed = bits;
    fromEnvironment = true;
}

bool faultAt(FaultPoint point) {
    if (!fromEnvironment) {
        const char* names = std::getenv("VPATCHER_FAULTS");
        armFaults(names ? names : "");
    }
    return (armed & bit(point)) != 0;
}

bool faultOnceAt(FaultPoint point) {
    if (!faultAt(point)) return false;
    // Only one of several threads asking at once sees it.
    return (armed.fetch_and(~bit(point)) & bit(point)) != 0;
}

bool faultAtTime(FaultPoint point, int n) {
    // Counts per point, only while armed, and is not reset by arming again.
    static std::atomic<int> asked[64] = {};
    if (!faultAt(point)) return false;
    return ++asked[static_cast<unsigned>(point)] == n;
}

#endif

}  // namespace vpatcher
