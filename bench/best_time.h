// Microseconds one round of a body takes, the best of a few batches: the
// floor, not the machine's noise. A body that returns false has failed, and
// the figure is then -1.
#pragma once

#include <chrono>
#include <type_traits>

template <typename Body>
double bestMicroseconds(int rounds, Body body) {
    using Clock = std::chrono::steady_clock;
    double best = 1e30;
    for (int batch = 0; batch < 5; ++batch) {
        const Clock::time_point begin = Clock::now();
        for (int i = 0; i < rounds; ++i) {
            if constexpr (std::is_same_v<decltype(body(i)), bool>) {
                if (!body(i)) return -1;
            } else {
                body(i);
            }
        }
        const double each = std::chrono::duration<double, std::micro>(Clock::now() - begin).count() / rounds;
        if (each < best) best = each;
    }
    return best;
}
