// What the destination of a getter or converter holds before the call, so
// that a call that must leave it alone can be seen to.
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::uint16_t untouched16 = 0x5A5A;
inline const std::string untouchedText = "untouched";
