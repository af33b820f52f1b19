#include "patch/run.h"

#include "patch/patch_set.h"
#include "patch/target_loop.h"

#include <new>

namespace vpatcher {

RunEnd runPatch(const KeyStore& store, RunSink& sink, const RunOptions& options) {
    try {
        PatchSet set;
        TargetSelection selection;
        if (RunEnd stop = buildPatchSet(store, set, selection); stop.stopped()) return stop;
        return processAllTargets(set, selection, sink, options);
    } catch (const std::bad_alloc&) {
        // Wherever it ran out, the patch set's buffers are released by now. A
        // block is never half-written by it: everything an installation
        // needs is allocated before its write begins.
        return outOfMemoryStop();
    }
}

RunEnd runPatchSet(PatchSet& set, const TargetSelection& selection, RunSink& sink, const RunOptions& options) {
    try {
        return processAllTargets(set, selection, sink, options);
    } catch (const std::bad_alloc&) {
        return outOfMemoryStop();
    }
}

}  // namespace vpatcher
