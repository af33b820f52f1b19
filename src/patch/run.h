// A patch run after the confirmation, written once for every tool: the patch
// set from the store, then every target, told to a sink.
#pragma once

#include "ini/key_store.h"
#include "patch/run_sink.h"
#include "patch/run_end.h"

namespace vpatcher {

// Builds the patch set from the store and handles every target. Returns how
// the run ended: completed, or the first stop with its exit code and message
// (a missing entry, a file that cannot be used, lack of memory, or whatever
// the sink asked for).
RunEnd runPatch(const KeyStore& store, RunSink& sink, const RunOptions& options = {});

// The same run over a patch set that is complete already, its templates and
// mask in memory when the options say so: for a tool that searches with a
// patch before it is written.
RunEnd runPatchSet(PatchSet& set, const TargetSelection& selection, RunSink& sink, const RunOptions& options);

}  // namespace vpatcher
