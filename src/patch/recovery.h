// What a run does with a rollback record that an interrupted installation
// (a kill, a power loss) left for a target.
#pragma once

#include "patch/patch_set.h"
#include "patch/rollback_record.h"
#include "patch/run_sink.h"
#include "patch/run_end.h"
#include "patch/target_path.h"

#include <optional>
#include <string>

namespace vpatcher {

// Before a run's first search of a target: where a rollback record waits for
// it, the block's old bytes and permission bits go back, if the file is the
// one the record names, at its length, and every byte of the block holds its
// old or its new value. Then the sink hears it and the record goes. Anything
// else stops the run (exit code 2), the record kept. A record torn while it
// was stored is removed: the block was never touched.
RunEnd restoreInterrupted(const TargetPath& target, RunSink& sink);

// Puts the record's old bytes and permission bits back into the target,
// open and locked in current, if it is the file the record names, at its
// length, and every byte of the block holds its old or its new value; the
// record itself stays; wrote tells whether anything had to change. A stop
// (exit code 2) says what could not be done.
RunEnd putBackRecorded(InputFile& current, const TargetPath& target, const RollbackRecord& record,
                     bool* wrote = nullptr);

// The path of the rollback record that waits for the target, if any; for a
// tool that changes nothing.
std::optional<std::string> pendingRollback(const TargetPath& target);

}  // namespace vpatcher
