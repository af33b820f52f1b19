// The first pass of a checked run: the run with every menu answered "x",
// which notes what each target holds, and the comparison of that with the
// plan. Anything that differs refuses the run before any write.
#pragma once

#include "patch/checked_plan.h"
#include "patch/patch_set.h"
#include "patch/run_sink.h"
#include "patch/run_end.h"
#include "patch/target_path.h"
#include "platform/binary_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vpatcher {

// A difference between the plan and the files: the run stops before any write.
RunEnd refused(const std::string& line);

// A path of the plan as messages show it: inside the plan's folder, which
// the run works in, from there, as target names are.
std::string shownInFolder(const std::string& path, const std::string& folder);

// "plan expects DESIGNATION at OFFSET", in the plan's own words.
std::string expected(const PlannedInstance& instance);

struct SurveyedInstance {
    std::int64_t offset = 0;
    VariantIndex variant = noVariant;
    std::string digest;
    FileIdentity analysed;
};

struct SurveyedTarget {
    TargetPath path;
    std::string absolute;
    std::vector<SurveyedInstance> instances;
};

// The run with every menu answered "x": what it reports goes to the outer
// sink as a dialogue would show it, without the menu, and every reported
// instance is noted. Installing a block never changes what later searches
// of the same target find, as they start behind it: the run that installs
// finds the very same instances.
class SurveySink final : public RunSink {
public:
    // A dry run puts nothing back: a target that waits for it refuses the run.
    SurveySink(RunSink& outer, bool dryRun) : outer_(outer), dryRun_(dryRun) {}

    void noTargets(const std::string& destMask) override { outer_.noTargets(destMask); }
    void analysing(const TargetPath& target, std::int64_t startOffset) override;
    void scanning(std::int64_t bytes) override { outer_.scanning(bytes); }
    void restored(const TargetPath& target) override { outer_.restored(target); }
    void progress(std::int64_t marks) override { outer_.progress(marks); }
    void notFound(const TargetPath& target, std::int64_t startOffset) override {
        outer_.notFound(target, startOffset);
    }
    Choice found(const PatchSet& set, const TargetPath& target, const FoundInstance& instance) override;
    void installing(const PatchSet&, const TargetPath&, VariantIndex) override {}
    void installed(const PatchSet&, const TargetPath&, const InstalledBlock&) override {}
    std::optional<RunEnd> interruption() override;

    std::vector<SurveyedTarget> targets;

private:
    RunSink& outer_;
    bool dryRun_;
    std::optional<RunEnd> refusal_;
};

// Where the search's findings differ from the plan, the first difference.
std::optional<std::string> firstDifference(const CheckedPlan& plan, const PatchSet& set,
                                           const std::vector<SurveyedTarget>& targets);

}  // namespace vpatcher
