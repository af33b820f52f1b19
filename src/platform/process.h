// Ending the run from wherever a fatal condition arises.
#pragma once

// Thrown by endProcess and caught only in main, which writes all pending
// output and exits with the code. Unwinding closes every open file on the
// way, so no stream is left half-used behind a fatal stop.
struct ProcessEnd {
    int code;
};

[[noreturn]] inline void endProcess(int code) { throw ProcessEnd{code}; }
