// The run's record for a checked plan: every reported instance with its
// block, and whether every search that found one used the templates and the
// mask that the plan's digest was taken of.
#pragma once

#include "analysis/run_record.h"
#include "patch/patch_set.h"

#include <vector>

namespace vpatcher {

class CheckedRecord final : public RunSink {
public:
    // digested: the patch set whose files the digest is of; nullptr records
    // without blocks and compares nothing, for the answers.
    CheckedRecord(std::vector<TargetReport>& targets, const PatchSet* digested);

    void noTargets(const std::string& destMask) override { record_.noTargets(destMask); }
    void analysing(const TargetPath& target, std::int64_t startOffset) override {
        record_.analysing(target, startOffset);
    }
    void progress(std::int64_t marks) override { record_.progress(marks); }
    void notFound(const TargetPath& target, std::int64_t startOffset) override {
        record_.notFound(target, startOffset);
    }
    Choice found(const PatchSet& set, const TargetPath& target, const FoundInstance& instance) override;
    void installing(const PatchSet&, const TargetPath&, VariantIndex) override {}
    void installed(const PatchSet&, const TargetPath&, const InstalledBlock&) override {}

    // A search found an instance with other templates or another mask.
    bool filesChanged() const { return filesChanged_; }

private:
    RunRecord record_;
    const PatchSet* digested_;
    bool filesChanged_ = false;
};

}  // namespace vpatcher
