// vpatcher's dialogue: what the run tells, as the console shows it, and the
// option menu that answers each found instance.
#pragma once

#include "patch/run_sink.h"

class ConsoleSink final : public RunSink {
public:
    void noTargets(const std::string& destMask) override;
    void analysing(const TargetPath& target, std::int64_t startOffset) override;
    void progress(std::int64_t marks) override;
    void notFound(const TargetPath& target, std::int64_t startOffset) override;
    Choice found(const PatchSet& set, const TargetPath& target, const FoundInstance& instance) override;
    void installing(const PatchSet& set, const TargetPath& target, VariantIndex chosen) override;
    void installed(const TargetPath& target) override;
    // Standard output failed: the run ends with exit code 2.
    std::optional<Stop> interruption() override;
};

// The stop for a standard output that failed; its message went out already.
Stop outputFailedStop();
