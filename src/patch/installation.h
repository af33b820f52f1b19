#pragma once

#include "patch/patch_set.h"
#include "patch/run_sink.h"
#include "patch/stop.h"
#include "patch/target_path.h"
#include "platform/binary_file.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace vpatcher {

// The block an installation of `pattern` writes where `found` stands: the
// pattern at fixed positions, the found bytes at variable ones. Every tool
// that shows or writes an installation forms it here.
void installedBlock(const Bytes& mask, const Bytes& pattern, const unsigned char* found, unsigned char* out,
                    std::size_t length);

// Writes variant `chosen` over the block found at offset as variant `found`,
// keeping the target's bytes at variable positions, as one transaction.
// `analysed` is the identity of the file the scan read: only that very file,
// still holding the found variant at the same length, is made writable and
// written, under a lock that every run takes. Signals are held from the
// rollback record (rollback_record.h) to the change record's line: the block
// is written, forced to stable storage, read back and recorded before the
// sink hears it was installed. A failure on the way puts the old bytes and
// the permission bits back, and stops the run (exit code 2) with what was
// not done; a kill or a power loss leaves the rollback record for the next
// run (recovery.h).
Stop installVariant(PatchSet& set, const TargetPath& target, const FileIdentity& analysed, std::int64_t offset,
                   std::int16_t found, std::int16_t chosen, RunSink& sink);

// How long a target that another run holds is waited for.
inline constexpr std::chrono::milliseconds lockPatience{10000};

// "File " path " is in use by another program; nothing written".
Stop inUseStop(const std::string& path);

}  // namespace vpatcher
