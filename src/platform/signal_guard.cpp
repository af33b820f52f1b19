/*
 * Passes the set of signals held at construction back to the platform layer at destruction.
 */
#include "platform/signal_guard.h"

#include "platform/os_process.h"

namespace vpatcher {

SignalGuard::SignalGuard() : blocked_(os::holdEndingSignals()) {}

SignalGuard::~SignalGuard() { os::releaseEndingSignals(blocked_); }

void letOversizedWritesFail() { os::letOversizedWritesFail(); }

}  // namespace vpatcher
