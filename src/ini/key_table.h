// The closed vocabulary of the patch INI file.
#pragma once

#include "ini/value_type.h"

#include <cstdint>

namespace vpatcher {

// Two parallel lists indexed by key number; the list of names ends at the
// first entry without a name.
struct KeyTable {
    const char* const* names;
    const ValueType* types;
};

extern const KeyTable patchKeyTable;

// Key numbers of patchKeyTable.
inline constexpr std::int16_t keyTitle = 0;
inline constexpr std::int16_t keyNrFiles = 1;
inline constexpr std::int16_t keyLength = 2;
inline constexpr std::int16_t keyDestMask = 3;
inline constexpr std::int16_t keyMultiInst = 4;
inline constexpr std::int16_t keyRfile = 25;
inline constexpr std::int16_t keyDesig(int n) { return static_cast<std::int16_t>(5 + n); }
inline constexpr std::int16_t keyFile(int n) { return static_cast<std::int16_t>(15 + n); }

}  // namespace vpatcher
