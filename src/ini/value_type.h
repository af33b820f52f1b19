#pragma once

#include <cstdint>

namespace vpatcher {

// How a key's value is converted and stored.
enum class ValueType : std::int16_t {
    String = 0,
    Boolean = 1,
    Integer = 2,
    ByteList = 3,  // a count byte (0..255) followed by that many bytes
};

}  // namespace vpatcher
