// The report as one JSON document, for scripts and CI: the same information
// as the text for people, with machine-readable names for every verdict.
// Each patch's object holds its entries, read anew from the patch file, its
// findings and its status; the document's exitStatus is the worst. A plan
// as JSON also holds each block's bytes and what its action writes there.
#include "check/json_parts.h"
#include "check/plan_printer.h"
#include "check/report_printer.h"
#include "words/hex.h"
#include "words/menu_letters.h"

#include <memory>

namespace vpatcher {

namespace {

// The reports as one document, {"schema": 2, "patches": [...],
// "exitStatus": the worst}, one patch or several alike.
class JsonPrinter final : public ReportPrinter {
public:
    // Leaves the document object and the patches array open; endReports closes them in reverse
    // order. In between, each beginPatch needs its endPatch, or the next patch would nest inside
    // the one before.
    void beginReports(std::size_t) override {
        json_.beginObject();
        json_.numberMember("schema", 2);
        json_.beginArrayMember("patches");
    }

    // The patch's object stays open until endPatch, so the parts in between are written as its
    // members and need no reference to the patch.
    void beginPatch(const Report& report) override {
        json_.beginObject();
        json_.textMember("patch", report.patchPath);
        json_.booleanMember("opened", report.opened);
        jsonOpenFailure(json_, report.opened, report.cause);
    }

    void beginEntries(const Report&) override { json_.beginArrayMember("entries"); }

    // The pending text goes to writeOut after each entry rather than once per document; instances
    // and findings are handled in the same way.
    void entry(const Report&, const ReaderItem& item) override {
        jsonEntry(json_, item);
        writeOut(json_.pending());
    }

    void endEntries(const Report&) override { json_.endArray(); }

    void patchSet(const Report& report) override { jsonPatchSet(json_, report); }

    void files(const Report& report) override { jsonFiles(json_, report); }

    void beginTargets(const Report& report) override {
        json_.booleanMember("targetsFromArguments", report.targetsFromArguments);
        json_.beginArrayMember("targets");
    }

    // jsonTargetHead returns with the target's object and its "instances" array both open, so
    // instance can add elements at once and endTarget must close two levels.
    void beginTarget(const Report&, const TargetReport& target) override { jsonTargetHead(json_, target); }

    void instance(const Report& report, const InstanceReport& instance) override {
        jsonInstance(json_, report, instance);
        writeOut(json_.pending());
    }

    // The array has to be closed first: "listingCut" is a member of the target's object, and a key
    // written while the array is still open would give broken JSON.
    void endTarget(const Report&, const TargetReport& target) override {
        json_.endArray();
        json_.booleanMember("listingCut", target.moreInstances);
        json_.endObject();
    }

    void endTargets(const Report&) override { json_.endArray(); }

    void beginFindings(const Report&) override { json_.beginArrayMember("findings"); }

    void finding(const Report&, const Finding& finding) override {
        jsonFinding(json_, finding);
        writeOut(json_.pending());
    }

    void endFindings(const Report&) override { json_.endArray(); }

    // Expects the findings array to be closed already, since everything here is a member of the
    // patch's object. This status is that of the one patch; endReports writes another member of
    // the same name at the top level.
    void endPatch(const Report& report, const PatchResult& result) override {
        jsonRun(json_, report);
        jsonCounts(json_, result);
        json_.numberMember("exitStatus", result.status);
        json_.endObject();
        writeOut(json_.pending());
    }

    // Closes what beginReports opened. This is the one call that passes true to writeOut, after
    // finish has ended the document.
    void endReports(const std::vector<PatchResult>&, int worst) override {
        json_.endArray();
        json_.numberMember("exitStatus", worst);
        json_.endObject();
        json_.finish();
        writeOut(json_.pending(), true);
    }

private:
    JsonWriter json_;
};

// {"format": "vpatcher-plan", "version": 1, ..., "targets": [...],
// "summary": {...}}
class PlanJsonPrinter final : public PlanPrinter {
public:
    void beginPlan(const CheckedPlan& plan) override {
        json_.beginObject();
        json_.textMember("format", "vpatcher-plan");
        json_.numberMember("version", 1);
        json_.textMember("kind", plan.kind == PlanKind::Apply ? "apply" : "revert");
        json_.textMember("patch", plan.patch);
        json_.textMember("folder", plan.folder);
        json_.textMember("digest", plan.digest);
        // A revert plan has no "rules" member; it is left out, not null.
        if (plan.kind == PlanKind::Apply) json_.textMember("rules", plan.rules);
        json_.beginArrayMember("targets");
    }

    void beginTarget(const PlannedTarget& target) override {
        json_.beginObject();
        json_.textMember("path", target.path);
        json_.beginArrayMember("instances");
    }

    // An instance with restore false and install equal to noVariant shows its "bytes" but neither
    // "writes" nor "mode". One to restore has all three, and one to install has "bytes" and
    // "writes".
    void instance(const PlannedInstance& instance, std::size_t number, const PlannedBytes& block) override {
        json_.beginObject();
        json_.numberMember("offset", instance.offset);
        json_.numberMember("instance", static_cast<std::int64_t>(number));
        json_.textMember("found", variantLetter(instance.found));
        json_.textMember("designation", instance.foundName);
        json_.textMember("block", instance.block);
        json_.textMember("action", actionWord(instance));
        json_.textMember("bytes", hexText(block.now));
        if (instance.restore || instance.install != noVariant) json_.textMember("writes", hexText(block.writes));
        if (instance.restore) json_.textMember("mode", octalMode(instance.restoreMode));
        json_.endObject();
    }

    void endTarget(const PlannedTarget&) override {
        json_.endArray();
        json_.endObject();
    }

    // An answer adds nothing to the JSON; the callback is there because the interface asks for it.
    void answer(VariantIndex) override {}

    // Closes the targets array before "summary", which is a member of the document itself. Nothing
    // is written out along the way, unlike in JsonPrinter: the whole text is moved to the caller,
    // which leaves the writer's buffer unspecified, so one printer serves one plan.
    std::string endPlan(const CheckedPlan& plan, const PlanCounts& counts) override {
        json_.endArray();
        json_.beginObjectMember("summary");
        json_.numberMember("install", static_cast<std::int64_t>(counts.install));
        json_.numberMember("left", static_cast<std::int64_t>(counts.left));
        json_.numberMember("already", static_cast<std::int64_t>(counts.already));
        json_.numberMember("targets", static_cast<std::int64_t>(plan.targets.size()));
        json_.endObject();
        json_.endObject();
        json_.finish();
        return std::move(json_.pending());
    }

private:
    JsonWriter json_;
};

}  // namespace

std::unique_ptr<ReportPrinter> jsonPrinter(const OutputOptions&) { return std::make_unique<JsonPrinter>(); }
std::unique_ptr<PlanPrinter> planJsonPrinter() { return std::make_unique<PlanJsonPrinter>(); }

}  // namespace vpatcher
