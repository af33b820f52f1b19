// Keeps a signal from cutting an installation short. While a SignalGuard
// lives, every signal that would end the process (POSIX: SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2 and the other
// asynchronous ones whose default action ends it; Windows: Ctrl+C,
// Ctrl+Break and closing the console) is held back; when it ends they take
// effect as usual. A block is therefore either written whole or not at all.
//
// A guard must never be alive while the program writes to the console: a
// write to a pipe nobody reads would block, and the held signals could not
// end the process.
//
// Guards do not nest: on Windows a second guard in the same thread would
// wait for the first for ever.
#pragma once

namespace vpatcher {

class SignalGuard {
public:
    SignalGuard();
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;
    ~SignalGuard();

private:
    unsigned long long blocked_ = 0;  // the signals this guard holds, bit n - 1 for signal n
};

// Called once at the start of the run: a write beyond the file size limit
// then fails with an error instead of ending the process (POSIX SIGXFSZ), so
// that the installation can put the block's bytes back and say what failed.
void letOversizedWritesFail();

}  // namespace vpatcher
