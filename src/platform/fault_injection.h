// Test builds only: makes chosen platform operations fail, so that the
// program's handling of write, sync and close failures can be shown from
// outside, and can trace the steps of a block's write. The failures wrap the
// system's primitives (faulty/os_faults.cpp); the shipped binary is built
// without them and every query below is a constant false there.
#pragma once

#include <string_view>

namespace vpatcher {

enum class FaultPoint {
    MakeWritable,   // the change of the target's permissions
    ReadWriteOpen,  // opening the target for reading and writing
    ReadWriteRead,  // reading the block back before it is written
    Seek,           // positioning the read-write stream
    Write,          // the first write of the read-write stream: nothing written
    Sync,           // the first flush of it to stable storage
    Close,          // the first close of it
    InputRead,      // reading a target for the scan (after its first 64 KiB)
    SlowWrite,      // writing the block in two halves a second apart
    Allocation,     // the scan's buffers
    ShortWrite,     // the first write: its first half is written, then it fails
    Reserve,        // reserving the block's storage: no space
    ReadWriteIdentity,  // the read-write stream is another file than the one checked
    Trace,          // no failure: each step of an installation (lock, rollback
                    // record stored, write, sync, close, rollback record removed)
                    // is named on standard error as it completes
    LogWrite,       // appending a line to the change record
    LogShortWrite,  // the same, after half of the line is written
    ShrinkMapped,   // once a scan has the first window of a mapped target, the
                    // target is cut to its first MiB, as another program might do
    ShrinkBeforeWrite,  // right before the block's storage is reserved, the target
                        // is cut to 100 bytes, as a program that ignores the lock might do
    ShrinkInWrite,      // the same inside the first write, after every check
    RollbackBeside,     // the first new file (a rollback record beside its
                        // target) cannot be made
    LockWait,           // a lock held by another run is waited for 1 s, not 10
    HeldChange,         // the read-write stream's second read (the one made
                        // while signals are held) shows the block's last byte
                        // changed, as a program that ignores the lock might
    ReadBackChange,     // its third read (the block read back after the write)
                        // shows the block's last byte changed
    DirectoryRead,  // listing DEST_MASK's folder: an I/O error after its first entry
    ThirdWrite,     // the third write of any read-write stream of the run fails: nothing written
    DenyReadOnly,   // a target without its owner's write bit counts as one this
                    // user may not make writable, as for a user who does not own it
    KillBetween,    // a run of several blocks ends at once, as a kill would end
                    // it, once its first block is durable
    PreScanStall,   // a pre-scan of a target ahead reads nothing more until the
                    // run has reached that target, as on a slow disk
};

#ifdef VPATCHER_FAULT_INJECTION
// True when the fault is armed. The faulty test binary arms faults from the
// environment variable VPATCHER_FAULTS, a comma-separated list of the names
// used in fault_injection.cpp; unit tests call armFaults directly.
bool faultAt(FaultPoint point);
// The same, but the fault then disarms itself: the operation fails once.
bool faultOnceAt(FaultPoint point);
// The same, true only at the nth time it is asked (from 1).
bool faultAtTime(FaultPoint point, int n);
void armFaults(std::string_view names);
#else
constexpr bool faultAt(FaultPoint) { return false; }
constexpr bool faultOnceAt(FaultPoint) { return false; }
constexpr bool faultAtTime(FaultPoint, int) { return false; }
#endif

// Test builds with the fault armed: ends the process at once, nothing
// flushed and nothing cleaned up, as SIGKILL would. Nothing in the shipped
// binary.
void endAbruptlyAt(FaultPoint point);

// Called by the scan before it allocates its buffers: in the test build,
// throws std::bad_alloc when the fault "alloc" is armed, as a full memory
// would. The program's logic is built once for both binaries, so this one
// is a function of the platform layer in either build.
void allocationFault();

// faultAt for the program's logic, which is built once for both binaries
// (faultAt is a constant there): false in the shipped binary.
bool faultArmed(FaultPoint point);

// Test builds with "trace" armed: names a completed step of an installation
// on standard error, so that a test sees their order among the program's
// output. Nothing in the shipped binary.
void traceStep(std::string_view step);

}  // namespace vpatcher
