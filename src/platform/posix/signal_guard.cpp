#include "platform/signal_guard.h"

#include <signal.h>


namespace {

sigset_t interruptSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

SignalGuard::SignalGuard() {
    sigset_t set = interruptSignals();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &set, &previous);
    // Remember which of the three were blocked already, to leave them so.
    unsigned long long saved = 0;
    if (sigismember(&previous, SIGINT)) saved |= 1;
    if (sigismember(&previous, SIGTERM)) saved |= 2;
    if (sigismember(&previous, SIGHUP)) saved |= 4;
    saved_ = saved;
}

SignalGuard::~SignalGuard() {
    sigset_t set;
    sigemptyset(&set);
    if (!(saved_ & 1)) sigaddset(&set, SIGINT);
    if (!(saved_ & 2)) sigaddset(&set, SIGTERM);
    if (!(saved_ & 4)) sigaddset(&set, SIGHUP);
    // Signals that arrived meanwhile are delivered here.
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}
