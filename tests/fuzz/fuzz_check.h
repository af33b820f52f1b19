// A failed property in a fuzz target: names it and aborts, so that libFuzzer
// keeps the input that caused it (and the replay runner fails). Not assert():
// the fuzz build defines NDEBUG.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace vpatcher {

#define FUZZ_CHECK(condition)                                                             \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

}  // namespace vpatcher
