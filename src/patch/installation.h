#pragma once

#include "patch/patch_set.h"
#include "patch/run_sink.h"
#include "patch/stop.h"
#include "patch/target_path.h"
#include "platform/binary_file.h"

#include <cstdint>
#include <string>

namespace vpatcher {

// The block an installation of `pattern` writes where `found` stands: the
// pattern at fixed positions, the found bytes at variable ones. Every tool
// that shows or writes an installation forms it here.
void installedBlock(const Bytes& mask, const Bytes& pattern, const unsigned char* found, unsigned char* out,
                    std::size_t length);

// Writes variant `chosen` over the block found at offset as variant `found`,
// keeping the target's bytes at variable positions. `analysed` is the
// identity of the file the scan read: only that very file, still holding the
// found variant, is made writable and written. The block is written, forced
// to stable storage and the file closed before the sink hears it was
// installed; a write that fails half-way puts the block's bytes back. Every
// failure stops the run (exit code 2) with what was not done.
Stop installVariant(PatchSet& set, const TargetPath& target, const FileIdentity& analysed, std::int64_t offset,
                   std::int16_t found, std::int16_t chosen, RunSink& sink);

}  // namespace vpatcher
