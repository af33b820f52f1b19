// The first differing byte of two words, in memory order whatever the
// machine's byte order.
#include "scan/word_load.h"

#include <gtest/gtest.h>

#include <array>

using namespace vpatcher;

TEST(WordLoad, FirstNonZeroByteIsCountedInMemoryOrder) {
    for (std::size_t first = 0; first < 8; ++first) {
        // Zeros before `first`, non-zero bytes from there on, so that a
        // count from the wrong end of the word lands on 7 or on another byte.
        std::array<unsigned char, 8> a{}, b{};
        for (std::size_t k = first; k < 8; ++k) b[k] = static_cast<unsigned char>(0x80 >> (k % 8));
        EXPECT_EQ(firstNonZeroByte(loadWord(a.data()) ^ loadWord(b.data())), first) << "first = " << first;
        // Only the low bit of that byte differs.
        std::array<unsigned char, 8> c{};
        c[first] = 1;
        EXPECT_EQ(firstNonZeroByte(loadWord(c.data())), first) << "first = " << first;
    }
}
