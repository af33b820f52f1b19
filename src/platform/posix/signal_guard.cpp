#include "platform/os_process.h"

#include <signal.h>

namespace vpatcher {

namespace {

// Signals whose default action ends the process and that come from outside
// it. SIGKILL and SIGSTOP cannot be held; the faults a program raises itself
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS) must not be.
constexpr int endingSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#if defined(SIGIO) && (!defined(SIGPOLL) || SIGIO != SIGPOLL)
    SIGIO,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

constexpr int bitLimit = 64;

unsigned long long bitOf(int number) { return 1ull << (number - 1); }

sigset_t setOf(unsigned long long bits) {
    sigset_t set;
    sigemptyset(&set);
    for (int number = 1; number <= bitLimit && number < NSIG; ++number)
        if (bits & bitOf(number)) sigaddset(&set, number);
    return set;
}

unsigned long long heldSignals() {
    unsigned long long bits = 0;
    for (int number : endingSignals)
        if (number <= bitLimit) bits |= bitOf(number);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    // Real-time signals end the process by default too.
    for (int number = SIGRTMIN; number <= SIGRTMAX && number <= bitLimit; ++number) bits |= bitOf(number);
#endif
    return bits;
}

}  // namespace

namespace os {

unsigned long long holdEndingSignals() {
    sigset_t hold = setOf(heldSignals());
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &hold, &previous);
    // Signals blocked already stay so when the guard ends.
    unsigned long long added = 0;
    for (int number = 1; number <= bitLimit && number < NSIG; ++number)
        if (sigismember(&hold, number) == 1 && sigismember(&previous, number) == 0) added |= bitOf(number);
    return added;
}

void releaseEndingSignals(unsigned long long held) {
    sigset_t release = setOf(held);
    // Signals that arrived meanwhile are delivered here.
    sigprocmask(SIG_UNBLOCK, &release, nullptr);
}

void letOversizedWritesFail() { signal(SIGXFSZ, SIG_IGN); }

}  // namespace os

}  // namespace vpatcher
