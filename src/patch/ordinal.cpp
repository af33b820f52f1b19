/*
 * Chooses the English ending from a number's last two digits, testing the tens first because 11 to
 * 13 break the pattern.
 */
#include "patch/ordinal.h"

namespace vpatcher {

const char* ordinalSuffix(std::int64_t number) {
    std::int64_t units = number % 10;
    std::int64_t tens = (number / 10) % 10;
    if (tens == 1) return "th";  // 11th, 12th, 13th, 111th
    if (units == 1) return "st";
    if (units == 2) return "nd";
    if (units == 3) return "rd";
    return "th";
}

}  // namespace vpatcher
