// The run's collector for a checked plan: every reported instance with its
// block, and whether every search that found one used the templates and the
// mask that the plan's digest was taken of.
#pragma once

#include "analysis/run_collector.h"
#include "patch/patch_set.h"

#include <vector>

namespace vpatcher {

class PlanCollector final : public RunSink {
public:
    // digested: the patch set whose files the digest is of; nullptr lists
    // the instances without their blocks and compares nothing, for the answers.
    PlanCollector(std::vector<TargetReport>& targets, const PatchSet* digested);

    void noTargets(const std::string& destMask) override { collector_.noTargets(destMask); }
    void analysing(const TargetPath& target, std::int64_t startOffset) override {
        collector_.analysing(target, startOffset);
    }
    void progress(std::int64_t marks) override { collector_.progress(marks); }
    void notFound(const TargetPath& target, std::int64_t startOffset) override {
        collector_.notFound(target, startOffset);
    }
    Choice found(const PatchSet& set, const TargetPath& target, const FoundInstance& instance) override;
    void installing(const PatchSet&, const TargetPath&, VariantIndex) override {}
    void installed(const PatchSet&, const TargetPath&, const InstalledBlock&) override {}

    // A search found an instance with other templates or another mask.
    bool filesChanged() const { return filesChanged_; }

private:
    RunCollector collector_;
    const PatchSet* digested_;
    bool filesChanged_ = false;
};

}  // namespace vpatcher
