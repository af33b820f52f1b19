/*
 * Checks that ordinalSuffix picks the English ending from a number's last digits, over the whole
 * positive 64-bit range.
 */
#include "patch/ordinal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace vpatcher;

namespace {

TEST(OrdinalSuffix, StNdRdExceptInTheTeens) {
    struct Case {
        std::int64_t number;
        const char* suffix;
    };
    // Numbers whose last two digits are 11 to 13 take "th", at any size, as 111 and 1011 do. The
    // large cases would show a number cut short: 65537 takes "th", but its low 16 bits are 1 and
    // would give "st", and 4294967297 does the same for 32 bits.
    const Case cases[] = {
        {1, "st"},           {2, "nd"},          {3, "rd"},          {4, "th"},         {5, "th"},
        {9, "th"},           {10, "th"},         {11, "th"},         {12, "th"},        {13, "th"},
        {14, "th"},          {19, "th"},         {20, "th"},         {21, "st"},        {22, "nd"},
        {23, "rd"},          {24, "th"},         {100, "th"},        {101, "st"},       {102, "nd"},
        {103, "rd"},         {111, "th"},        {112, "th"},        {113, "th"},       {121, "st"},
        {1011, "th"},        {1021, "st"},       {32767, "th"},      {32768, "th"},     {32771, "st"},
        {65536, "th"},       {65537, "th"},      {65541, "st"},      {4294967297, "th"}, {4294967301, "st"},
        {1000000000011, "th"}, {1000000000022, "nd"}, {9223372036854775803, "rd"}, {INT64_MAX, "th"},
    };
    for (const Case& c : cases) EXPECT_STREQ(ordinalSuffix(c.number), c.suffix) << c.number;
}

}  // namespace
