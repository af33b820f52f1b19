// Test builds only: makes chosen platform operations fail, so that the
// program's handling of write, sync and close failures can be shown from
// outside, and can trace the steps of a block's write. The shipped binary is built without it and every query below is
// a constant false there.
#pragma once

#include <string_view>

namespace vpatcher {

enum class FaultPoint {
    MakeWritable,   // the change of the target's permissions
    ReadWriteOpen,  // opening the target for reading and writing
    ReadWriteRead,  // reading the block back before it is written
    Seek,           // positioning the read-write stream
    Write,          // writing the block
    Sync,           // forcing it to stable storage
    Close,          // closing the read-write stream
    InputRead,      // reading a target for the scan (after its first 64 KiB)
    SlowWrite,      // writing the block in two halves a second apart
    Allocation,     // the scan's buffers
    ShortWrite,     // the first write: its first half is written, then it fails
    Reserve,        // reserving the block's storage: no space
    ReadWriteIdentity,  // the read-write stream is another file than the one checked
    Trace,          // no failure: each completed write, sync and close of the
                    // read-write stream is named on standard error
    LogWrite,       // appending a line to the change record
    LogShortWrite,  // the same, after half of the line is written
    ShrinkMapped,   // once a scan has the first window of a mapped target, the
                    // target is cut to its first MiB, as another program might do
};

#ifdef VPATCHER_FAULT_INJECTION
// True when the fault is armed. The faulty test binary arms faults from the
// environment variable VPATCHER_FAULTS, a comma-separated list of the names
// used in fault_injection.cpp; unit tests call armFaults directly.
bool faultAt(FaultPoint point);
// The same, but the fault then disarms itself: the operation fails once.
bool faultOnceAt(FaultPoint point);
void armFaults(std::string_view names);
#else
constexpr bool faultAt(FaultPoint) { return false; }
constexpr bool faultOnceAt(FaultPoint) { return false; }
#endif

// Called by the scan before it allocates its buffers: in the test build,
// throws std::bad_alloc when the fault "alloc" is armed, as a full memory
// would. The program's logic is built once for both binaries, so this one
// is a function of the platform layer in either build.
void allocationFault();

}  // namespace vpatcher
