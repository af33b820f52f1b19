// The check's sink of the run: "x" to every menu, and a list of every
// instance the run finds in each target.
#pragma once

#include "analysis/report.h"
#include "patch/run_sink.h"

#include <vector>

namespace vpatcher {

class RunCollector final : public RunSink {
public:
    // An instance listing this long is enough to see what a patch does; a
    // plan needs every instance (everyInstance).
    static constexpr std::size_t listingLimit = 1000;
    static constexpr std::size_t everyInstance = 0;

    // The targets in the order the run takes them, as the check listed them;
    // the blocks of reported instances are kept up to blockBytes in all, and
    // each target's listing stops after `limit` instances.
    explicit RunCollector(std::vector<TargetReport>& targets, std::size_t blockBytes = 0,
                       std::size_t limit = listingLimit)
        : targets_(targets), keepBlocks_(blockBytes > 0), blockBytes_(blockBytes), limit_(limit) {}

    void noTargets(const std::string&) override {}
    void analysing(const TargetPath& target, std::int64_t startOffset) override;
    void progress(std::int64_t) override {}
    void notFound(const TargetPath&, std::int64_t) override {}
    Choice found(const PatchSet& set, const TargetPath& target, const FoundInstance& instance) override;
    void installing(const PatchSet&, const TargetPath&, VariantIndex) override {}
    void installed(const PatchSet&, const TargetPath&, const InstalledBlock&) override {}

    // How the run ended: a read that failed stopped it in the current target.
    void ended(const RunEnd& stop);
    // Some reported instances were listed without their block: the budget ran out.
    bool bytesCut() const { return bytesCut_; }

private:
    std::vector<TargetReport>& targets_;
    std::size_t next_ = 0;             // the first target the run has not reached
    TargetReport* current_ = nullptr;  // the target being searched
    bool keepBlocks_;
    std::size_t blockBytes_;           // what may still be kept of blocks
    std::size_t limit_;
    bool bytesCut_ = false;
};

}  // namespace vpatcher
