/*
 * Turns a checked plan into its outputs: planText hands it to encodePlan with a comment that suits
 * its kind, and planJson walks targets and instances in plan order into one document. The JSON
 * takes each block's bytes from a parallel table and its totals from the caller, so plan, bytes
 * and counts must describe the same plan. For an apply plan, applyCounts gives those totals.
 */
#include "check/plan_output.h"

#include "check/json_writer.h"
#include "words/hex.h"
#include "words/menu_letters.h"

#include <charconv>

namespace vpatcher {

namespace {

void count(JsonWriter& json, const char* name, std::size_t value) {
    json.key(name);
    json.number(static_cast<std::int64_t>(value));
}

}  // namespace

// Each instance falls in exactly one count, and noVariant is tested first. Three instances that
// all hold variant A, one left, one given A and one given B, come to left 1, already 1 and install
// 1.
PlanCounts applyCounts(const CheckedPlan& plan) {
    PlanCounts counts;
    for (const PlannedTarget& target : plan.targets)
        for (const PlannedInstance& instance : target.instances) {
            if (instance.install == noVariant)
                ++counts.left;
            else if (instance.install == instance.found)
                ++counts.already;
            else
                ++counts.install;
        }
    return counts;
}

std::string planText(const CheckedPlan& plan) {
    return encodePlan(plan, plan.kind == PlanKind::Apply
                                ? "A checked plan, made by vpatch-check --plan.\n"
                                  "vpatcher --plan FILE carries it out, once it has found every target as planned."
                                : "A checked revert plan, made by vpatch-check --log from a change record.\n"
                                  "vpatcher --plan FILE carries it out, once it has found every block as planned.");
}

std::string planJson(const CheckedPlan& plan, const PlanBytes& bytes, const PlanCounts& counts) {
    const bool apply = plan.kind == PlanKind::Apply;
    JsonWriter json;
    json.beginObject();
    json.key("format");
    json.text("vpatcher-plan");
    json.key("version");
    json.number(1);
    json.key("kind");
    json.text(apply ? "apply" : "revert");
    json.key("patch");
    json.text(plan.patch);
    json.key("folder");
    json.text(plan.folder);
    json.key("digest");
    json.text(plan.digest);
    if (apply) {
        json.key("rules");
        json.text(plan.rules);
    }
    json.key("targets");
    json.beginArray();
    for (std::size_t t = 0; t < plan.targets.size(); ++t) {
        const PlannedTarget& target = plan.targets[t];
        json.beginObject();
        json.key("path");
        json.text(target.path);
        json.key("instances");
        json.beginArray();
        for (std::size_t i = 0; i < target.instances.size(); ++i) {
            const PlannedInstance& instance = target.instances[i];
            // Indexed without a check: bytes needs a row for each target and an entry for each
            // instance, in plan order.
            const PlannedBytes& block = bytes[t][i];
            json.beginObject();
            json.key("offset");
            json.number(instance.offset);
            json.key("instance");
            // The numbering starts again from 1 in each target.
            json.number(static_cast<std::int64_t>(i + 1));
            json.key("found");
            json.text(variantLetter(instance.found));
            json.key("designation");
            json.text(instance.foundName);
            json.key("block");
            json.text(instance.block);
            json.key("action");
            json.text(actionWord(instance));
            json.key("bytes");
            json.text(hexText(block.now));
            // A restore has bytes to write whatever its install field holds. An install of the
            // variant already found gets the key too, although applyCounts puts it under already;
            // an instance that is left has no such key.
            if (instance.restore || instance.install != noVariant) {
                json.key("writes");
                json.text(hexText(block.writes));
            }
            if (instance.restore) {
                json.key("mode");
                json.text(octalMode(instance.restoreMode));
            }
            json.endObject();
        }
        json.endArray();
        json.endObject();
    }
    json.endArray();
    json.key("summary");
    json.beginObject();
    count(json, "install", counts.install);
    count(json, "left", counts.left);
    count(json, "already", counts.already);
    count(json, "targets", plan.targets.size());
    json.endObject();
    json.endObject();
    json.finish();
    // The writer is local and finished, so its text is moved out rather than copied.
    return std::move(json.pending());
}

}  // namespace vpatcher
