#include "check/json_output.h"

#include "check/json_parts.h"

namespace vpatcher {

namespace {

// The reports as one document, {"schema": 2, "patches": [...],
// "exitStatus": the worst}, one patch or several alike.
class JsonPrinter final : public ReportPrinter {
public:
    void beginReports(std::size_t) override {
        json_.beginObject();
        json_.key("schema");
        json_.number(2);
        json_.key("patches");
        json_.beginArray();
    }

    void beginPatch(const Report& report) override {
        json_.beginObject();
        json_.key("patch");
        json_.text(report.patchPath);
        json_.key("opened");
        json_.boolean(report.opened);
        jsonOpenFailure(json_, report.opened, report.cause);
    }

    void beginEntries(const Report&) override {
        json_.key("entries");
        json_.beginArray();
    }

    void entry(const Report&, const ReaderRecord& record) override {
        jsonEntry(json_, record);
        writeOut(json_.pending());
    }

    void endEntries(const Report&) override { json_.endArray(); }

    void patchSet(const Report& report) override { jsonPatchSet(json_, report); }

    void files(const Report& report) override { jsonFiles(json_, report); }

    void beginTargets(const Report& report) override {
        json_.key("targetsFromArguments");
        json_.boolean(report.targetsFromArguments);
        json_.key("targets");
        json_.beginArray();
    }

    void beginTarget(const Report&, const TargetReport& target) override { jsonTargetHead(json_, target); }

    void instance(const Report& report, const InstanceReport& instance) override {
        jsonInstance(json_, report, instance);
        writeOut(json_.pending());
    }

    void endTarget(const Report&, const TargetReport& target) override {
        json_.endArray();
        json_.key("listingCut");
        json_.boolean(target.moreInstances);
        json_.endObject();
    }

    void endTargets(const Report&) override { json_.endArray(); }

    void beginFindings(const Report&) override {
        json_.key("findings");
        json_.beginArray();
    }

    void finding(const Report&, const Finding& finding) override {
        jsonFinding(json_, finding);
        writeOut(json_.pending());
    }

    void endFindings(const Report&) override { json_.endArray(); }

    void endPatch(const Report& report, const PatchResult& result) override {
        jsonRun(json_, report);
        jsonCounts(json_, result);
        json_.key("exitStatus");
        json_.number(result.status);
        json_.endObject();
        writeOut(json_.pending());
    }

    void endReports(const std::vector<PatchResult>&, int worst) override {
        json_.endArray();
        json_.key("exitStatus");
        json_.number(worst);
        json_.endObject();
        json_.finish();
        writeOut(json_.pending(), true);
    }

private:
    JsonWriter json_;
};

}  // namespace

std::unique_ptr<ReportPrinter> jsonPrinter() { return std::make_unique<JsonPrinter>(); }

}  // namespace vpatcher
