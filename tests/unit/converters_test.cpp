#include "ini/converters.h"

#include <gtest/gtest.h>

TEST(Converters, Placeholder) {
    std::uint16_t n = 7;
    EXPECT_EQ(convertInteger("16", n), 1);
    EXPECT_EQ(n, 16);
}
