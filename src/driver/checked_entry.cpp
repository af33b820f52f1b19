/*
 * Runs vpatcher from options instead of the dialogue: it parses them, reads a plan or rules, opens
 * the change record, loads the patch INI file and hands over to one of three carry-out functions.
 * Failures travel as RunEnd values: each step returns its stop at once, and runChecked makes the
 * exit code from it through end(). The key store is filled by openPatch and then read by
 * buildPatchSet, so those two cannot change places.
 */
#include "driver/checked_entry.h"

#include "driver/change_record.h"
#include "driver/console_sink.h"
#include "driver/entry.h"
#include "ini/ini_reader.h"
#include "ini/key_store.h"
#include "patch/checked_plan.h"
#include "patch/checked_run.h"
#include "patch/patch_files.h"
#include "patch/plan_rules.h"
#include "platform/binary_file.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/path.h"
#include "words/menu_letters.h"

#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace vpatcher {

namespace {

// A plan far larger than any installation's would be is no plan.
constexpr std::size_t largestPlan = std::size_t{256} << 20;

// When `fault` is empty, exactly one of `plan` and `rules` is set, and `patch` is filled only
// together with `rules`. With a fault, the other fields may be half filled and are not to be used.
struct CheckedArguments {
    std::optional<std::string> plan;   // --plan FILE
    std::optional<std::string> rules;  // --rules RULES PATCH.INI
    std::string patch;
    bool dryRun = false;
    std::string fault;
};

bool isOption(std::string_view argument) {
    return argument == "--plan" || argument == "--rules" || argument == "--dry-run";
}

CheckedArguments parse(int count, const char* const* values) {
    CheckedArguments arguments;
    std::optional<std::string> file;
    for (int i = 1; i < count; ++i) {
        const std::string_view argument = values[i];
        if (argument == "--dry-run") {
            arguments.dryRun = true;
        } else if (argument == "--plan" || argument == "--rules") {
            std::optional<std::string>& value = argument == "--plan" ? arguments.plan : arguments.rules;
            // The increment consumes the value, so the loop does not meet it again as an argument.
            // It is taken whatever it looks like: in `--plan --dry-run`, the plan is named
            // `--dry-run` and no dry run is set.
            if (i + 1 >= count)
                arguments.fault = "option " + std::string(argument) + " needs a value";
            else if (value)
                arguments.fault = "option " + std::string(argument) + " given twice";
            else
                value = values[++i];
        } else if (!file && (argument.empty() || argument[0] != '-')) {
            // An empty argument counts as the file name too; testing for it first also guards the
            // look at the first character.
            file = std::string(argument);
        } else {
            arguments.fault = "unexpected argument " + shownName(argument);
        }
        if (!arguments.fault.empty()) return arguments;
    }
    // These rules need the whole command line, as the options may come in any order. The
    // combination is tested first, so `--plan A --rules B` is told about that and not about a
    // lacking PATCH.INI.
    if (arguments.plan && arguments.rules)
        arguments.fault = "--plan and --rules cannot be combined";
    else if (arguments.plan && file)
        arguments.fault = "--plan takes no PATCH.INI: the plan names it";
    else if (arguments.rules && !file)
        arguments.fault = "--rules needs a PATCH.INI";
    else if (!arguments.plan && !arguments.rules)
        arguments.fault = "--dry-run needs --plan or --rules";
    if (file) arguments.patch = *file;
    return arguments;
}

RunEnd usageStop(const std::string& fault) {
    return RunEnd{ExitCode::Usage, StopReason::Usage,
                "vpatcher: " + fault +
                    "\nUsage: vpatcher PATCH.INI\n       vpatcher [--dry-run] --plan PLAN\n"
                    "       vpatcher [--dry-run] --rules RULES PATCH.INI\n",
                -1, ""};
}

RunEnd planStop(const std::string& path, const std::string& text) {
    const std::string shown = shownName(path);
    return fileStop(StopReason::PlanRefused, "Unable to use plan " + shown + ": " + text, shown);
}

// The whole plan file, read into text; a stop when it cannot be.
RunEnd readPlan(const std::string& path, CheckedPlan& plan) {
    InputFile file;
    if (!file.open(path)) {
        const std::string why = openFailureWords(file.openFailure(), file.openFailureText());
        return planStop(path, "it cannot be opened" + (why.empty() ? std::string() : " (" + shownName(why) + ")"));
    }
    std::string text;
    unsigned char buffer[65536];
    while (std::size_t got = file.read(buffer, sizeof buffer)) {
        text.append(reinterpret_cast<const char*>(buffer), got);
        // Tested after each chunk, so the text never grows more than one buffer of 64 KiB past the
        // limit. A plan of exactly 256 MiB still passes.
        if (text.size() > largestPlan) return planStop(path, "it is too large for a plan");
    }
    // The loop ends on a read of zero bytes, which a failure can cause as well as the end of the
    // file. Without this test, the part read so far would be decoded as if it were the whole plan.
    if (file.failed()) return planStop(path, "it cannot be read");
    PlanReading reading = decodePlan(text);
    if (!reading.read)
        return planStop(path, (reading.line ? "line " + std::to_string(reading.line) + ": " : std::string()) +
                                  reading.fault);
    plan = std::move(reading.plan);
    return completed();
}

// The patch INI file read and its title shown: what the dialogue does up to
// its question, which a plan answers.
RunEnd openPatch(KeyStore& store, const std::string& iniPath) {
    IniReader reader;
    if (!reader.load(store, iniPath)) return patchFileNotFound(iniPath);
    std::string title;
    store.getString(keyTitle, title);
    console::write(title + "\n\n");
    // Stops a run whose output is already lost before the patch set is built.
    if (console::outputFailed()) return outputFailedStop();
    return completed();
}

RunEnd checkedRun(const CheckedArguments& arguments, KeyStore& store) {
    CheckedPlan plan;
    // Read before the folder changes, since a relative plan name is meant from the caller's
    // folder. The plan also supplies the INI path and the folder used below.
    if (arguments.plan)
        if (RunEnd stop = readPlan(*arguments.plan, plan); stop.stopped()) return stop;
    PlanRules rules;
    // Only the rules' own form can be judged here; whether their variants exist has to wait for
    // the patch set.
    if (arguments.rules)
        if (std::string fault = parsePlanRules(*arguments.rules, rules); !fault.empty())
            return usageStop("--rules: " + fault);
    const std::string iniPath = arguments.plan ? plan.patch : arguments.patch;

    // The change record opens before any target is touched, and before the
    // plan's folder is entered: its name is the caller's.
    ChangeRecord record;
    // Unset and empty both mean that no record is kept; the sink then gets a null pointer.
    const std::optional<std::string> recordPath = environmentValue("VPATCHER_LOG");
    const bool recording = recordPath && !recordPath->empty();
    if (recording && !record.open(*recordPath, iniPath)) return recordFailedStop(*recordPath);
    if (arguments.plan) {
        // Template, mask and DEST_MASK names are the plan folder's.
        std::string why;
        if (!changeDirectory(plan.folder, why))
            return planStop(*arguments.plan, "its folder " + shownName(plan.folder) + " cannot be entered (" +
                                                 why + ")");
    }
    if (RunEnd stop = openPatch(store, iniPath); stop.stopped()) return stop;

    PatchSet set;
    TargetSelection selection;
    if (RunEnd stop = buildPatchSet(store, set, selection); stop.stopped()) return stop;
    // Variants count from 0, so the highest must stay below the count: with 3 variants, 0 to 2
    // pass and 3 stops the run before anything is carried out.
    if (arguments.rules && rules.highestVariant() >= set.variantCount)
        return usageStop("--rules: variant " + variantLetter(rules.highestVariant()) +
                         " is beyond NR_FILES " + std::to_string(set.variantCount));
    // The sink gets a pointer to the record, which is declared earlier and so outlives it.
    ConsoleSink dialogue(recording ? &record : nullptr);
    CheckedRunOptions options;
    options.dryRun = arguments.dryRun;
    CheckedOutcome outcome;
    // Rules are tested first because without --plan the plan is still default-made, and its kind
    // means nothing.
    if (arguments.rules)
        outcome = carryOutRules(rules, set, selection, dialogue, options);
    else if (plan.kind == PlanKind::Revert)
        outcome = carryOutRevert(plan, iniPath, set, dialogue, options);
    else
        outcome = carryOutPlan(plan, iniPath, set, selection, dialogue, options);
    if (outcome.stop.stopped()) return outcome.stop;
    console::write("\n");
    console::write(outcomeSummary(outcome, arguments.dryRun));
    console::endLine();
    // Tested after the summary, so a run that did its work but could not show the result still
    // ends as an output failure.
    if (console::outputFailed()) return outputFailedStop();
    return completed();
}

}  // namespace

bool isCheckedRun(int argumentCount, const char* const* arguments) {
    // The count includes the program name, and the option must come first: `vpatcher PATCH.INI
    // --dry-run` has a count of 3 but is not a checked run.
    return argumentCount >= 3 && isOption(arguments[1]);
}

int runChecked(int argumentCount, const char* const* arguments) {
    printBanner();
    if (console::outputFailed()) return end(outputFailedStop());
    const CheckedArguments parsed = parse(argumentCount, arguments);
    if (!parsed.fault.empty()) return end(usageStop(parsed.fault));
    // Covers the store's construction and the whole run, so memory running out while a plan is
    // read ends with this stop too. Unwinding has destroyed the store and the plan by the time the
    // handler runs.
    try {
        KeyStore store(patchKeyTable);
        return end(checkedRun(parsed, store));
    } catch (const std::bad_alloc&) {
        return end(storeOutOfMemoryStop());
    }
}

}  // namespace vpatcher
