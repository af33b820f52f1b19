#pragma once

#include <cstdint>

namespace vpatcher {

// "st", "nd", "rd" or "th" for an instance number: 1st, 2nd, 3rd, 11th, 21st.
const char* ordinalSuffix(std::int64_t number);

}  // namespace vpatcher
