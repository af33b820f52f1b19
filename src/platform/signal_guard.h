// Keeps an interrupt from cutting an installation short: while a
// SignalGuard lives, SIGINT, SIGTERM and SIGHUP (on Windows, Ctrl+C, Ctrl+Break
// and closing the console) are held back; when it ends they take effect as
// usual. A block is therefore either written whole or not at all.
#pragma once

class SignalGuard {
public:
    SignalGuard();
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;
    ~SignalGuard();

private:
    unsigned long long saved_ = 0;
};
