#pragma once

#include "patch/patch_set.h"
#include "platform/binary_file.h"

#include <cstdint>
#include <string>

// Writes variant `chosen` over the block found at offset as variant `found`,
// keeping the target's bytes at variable positions. The path names the
// target in messages; native opens it. `analysed` is the identity of the
// file the scan read: only that very file, still holding the found variant,
// is made writable and written. The block is written, forced to stable
// storage and the file closed before "Patch succeeded" is said; a write that
// fails half-way puts the block's bytes back. Every failure ends the run
// with exit code 2 and says what was not done.
void installVariant(PatchSet& set, const std::string& path, const std::string& native, const FileIdentity& analysed,
                    std::int64_t offset, std::int16_t found, std::int16_t chosen);
