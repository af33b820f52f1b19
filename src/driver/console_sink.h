// vpatcher's dialogue: what the run tells, as the console shows it, and the
// option menu that answers each found instance.
#pragma once

#include "driver/change_record.h"
#include "patch/run_sink.h"

namespace vpatcher {

class ConsoleSink final : public RunSink {
public:
    // Without a record nothing but the console is written; with one, every
    // installed block gets its line before "Patch succeeded", while the
    // installation holds signals.
    explicit ConsoleSink(ChangeRecord* record = nullptr) : record_(record) {}

    void noTargets(const std::string& destMask) override;
    void analysing(const TargetPath& target, std::int64_t startOffset) override;
    void restored(const TargetPath& target) override;
    void scanning(std::int64_t bytes) override;
    void progress(std::int64_t marks) override;
    void notFound(const TargetPath& target, std::int64_t startOffset) override;
    Choice found(const PatchSet& set, const TargetPath& target, const FoundInstance& instance) override;
    void installing(const PatchSet& set, const TargetPath& target, VariantIndex chosen) override;
    std::optional<RunEnd> recordChange(const PatchSet& set, const TargetPath& target,
                                     const InstalledBlock& block) override;
    std::optional<RunEnd> recordChanges(const PatchSet& set, const std::vector<RecordedChange>& changes) override;
    void installed(const PatchSet& set, const TargetPath& target, const InstalledBlock& block) override;
    void putBack(const TargetPath& target) override;
    void reported(const PatchSet& set, const TargetPath& target, const FoundInstance& instance) override;
    // Standard output failed: the run ends with exit code 2. What is pending
    // goes out first, so that a failure shows where it did before.
    std::optional<RunEnd> interruption() override;

private:
    ChangeRecord* record_;
};

// "Unable to write log file " path, exit code 2: the record cannot be opened.
RunEnd recordFailedStop(const std::string& path);

// "Unable to write log file " path "; nothing written", exit code 2: a line
// could not be added, and the block was put back.
RunEnd lineFailedStop(const std::string& path);

// The stop for a standard output that failed; its message went out already.
RunEnd outputFailedStop();

}  // namespace vpatcher
