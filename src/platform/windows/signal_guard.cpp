#include "platform/os_process.h"

#include <windows.h>

namespace vpatcher {

namespace {

// The console runs its control handlers on a thread of its own. While a
// guard holds this lock, the handler waits for it; afterwards it declines
// the event, so that the default handling ends the process as usual. A
// handler has no other way to learn of the guard than a lock at file scope.
SRWLOCK installationLock = SRWLOCK_INIT;

BOOL WINAPI waitForInstallation(DWORD) {
    AcquireSRWLockShared(&installationLock);
    ReleaseSRWLockShared(&installationLock);
    return FALSE;
}

}  // namespace

namespace os {

// What release needs: whether the handler went in.
unsigned long long holdEndingSignals() {
    AcquireSRWLockExclusive(&installationLock);
    return SetConsoleCtrlHandler(waitForInstallation, TRUE) ? 1 : 0;
}

void releaseEndingSignals(unsigned long long held) {
    ReleaseSRWLockExclusive(&installationLock);
    // A handler that is waiting already runs on; only new events skip it.
    if (held != 0) SetConsoleCtrlHandler(waitForInstallation, FALSE);
}

// Windows has no file size limit signal: a failed write is an error already.
void letOversizedWritesFail() {}

}  // namespace os

}  // namespace vpatcher
