#pragma once

#include "driver/patch_set.h"

#include <cstdint>
#include <string>

// Writes variant `chosen` over the block found at offset as variant `found`,
// keeping the target's bytes at variable positions. The block is read back
// first and must still match the found variant; it is then written, forced
// to stable storage and the file closed before "Patch succeeded" is said.
// The path names the target in messages; native opens it. Every failure ends the run with exit code 2 and says what was not done.
void installVariant(PatchSet& set, const std::string& path, const std::string& native, std::int64_t offset,
                    std::int16_t found, std::int16_t chosen);
