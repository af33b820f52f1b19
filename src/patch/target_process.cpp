#include "patch/target_process.h"

#include "patch/installation.h"
#include "patch/instance_search.h"
#include "patch/patch_files.h"
#include "platform/binary_file.h"
#include "platform/file_status.h"

#include <algorithm>

namespace vpatcher {

InstanceStep processTarget(PatchSet& set, const TargetPath& target, std::int64_t startOffset, std::int64_t instance,
                           bool reported, RunSink& sink, SearchMemory& memory, bool filesInMemory,
                           TargetPipeline* pipeline, std::size_t index) {
    if (!filesInMemory)
        if (RunEnd stop = loadPatchFiles(set, memory.patchFiles); stop.stopped()) return {stop};
    if (pipeline) pipeline->patternsLoaded(set);
    const std::string& path = target.shown;

    ScanResult result;
    FileIdentity analysed;  // the file the scan read; only it may be written
    std::unique_ptr<PreScan> ahead;
    if (pipeline && startOffset == 0) ahead = pipeline->take(index);
    if (ahead && preScanHoldsByName(*ahead, fileStatus(target.native), set)) {
        // The name still leads to the file pre-scanned, unchanged, as its
        // status tells: what the search would read is known without it.
        analysed = ahead->identity;
        memory.analysed = analysed;
        sink.analysing(target, startOffset);
        // Told as the scan would have told them.
        for (const std::int64_t marks : ahead->marks) sink.progress(marks);
        result = std::move(ahead->result);
    } else {
        InputFile file;
        if (!file.open(target.native))
            return {fileStop(StopReason::CannotOpen, openFailureMessage(path, "input"), path)};
        analysed = file.identityAsBefore(memory.analysed);
        memory.analysed = analysed;
        sink.analysing(target, startOffset);
        if (ahead && preScanHolds(*ahead, fileStatus(target.native), analysed, set)) {
            for (const std::int64_t marks : ahead->marks) sink.progress(marks);
            result = std::move(ahead->result);
        } else {
            const std::int64_t size = file.sizeAtOpen();
            sink.scanning(size < 0 ? -1 : std::max<std::int64_t>(size - startOffset, 0));
            result = searchTarget(set, file, startOffset, [&sink](std::int64_t marks) { sink.progress(marks); },
                                  memory.matchers, memory.threads);
        }
    }  // no file stays open while the answer is awaited
    if (std::optional<RunEnd> stop = sink.interruption()) return {*stop};

    switch (result.status) {
    case ScanStatus::ReadError:
        return {fileStop(StopReason::CannotRead, readFailureMessage(path), path)};
    case ScanStatus::NotFound:
        sink.notFound(target, startOffset);
        return {};
    case ScanStatus::Found:
        break;
    }
    const std::int64_t next = result.offset + set.blockLength;
    const FoundInstance found{result.variant, result.offset, instance, reported, &result.block, analysed};
    const Choice choice = sink.found(set, target, found);
    if (std::optional<RunEnd> stop = sink.interruption()) return {*stop};
    switch (choice.kind) {
    case Choice::Kind::Leave:
        return {completed(), next};
    case Choice::Kind::LeaveTarget:
        return {};
    case Choice::Kind::Install:
        break;
    }
    // Only a reported instance can be installed: one found beyond what the
    // run reports is never written.
    if (!reported) return {completed(), next};
    RunEnd stop = installVariant(set, target, analysed, result.offset, static_cast<std::int16_t>(result.variant),
                               static_cast<std::int16_t>(choice.variant), sink);
    if (stop.stopped()) return {stop};
    if (std::optional<RunEnd> interrupted = sink.interruption()) return {*interrupted};
    return {completed(), next};
}

}  // namespace vpatcher
