// vpatch-make: makes a patch for vpatcher from sample files, writes its
// template, mask and patch INI files into a folder, and checks the result
// with vpatch-check's analysis.
#include "analysis/enum_words.h"
#include "analysis/shown_text.h"
#include "make/command_line.h"
#include "make/output_folder.h"
#include "make/pair.h"
#include "make/patch_text.h"
#include "make/samples.h"
#include "make/verify.h"
#include "options/tool_main.h"
#include "platform/console.h"
#include "platform/wildcard.h"

#include <string>
#include <vector>

using namespace vpatcher;

namespace {

constexpr int exitSound = 0;
constexpr int exitNotSound = 1;
constexpr int exitNothingWritten = 2;

// For faults in the command line, answered with the usage text; cannotMake is for a usable request
// that fails later, where that text would not help. Both end with status 2.
int usageError(const std::string& fault) {
    console::writeError("vpatch-make: " + fault + "\n" + makeUsage + "(vpatch-make --help for more)\n");
    return exitNothingWritten;
}

int cannotMake(const std::string& fault) {
    console::writeError("vpatch-make: " + fault + "; nothing written\n");
    return exitNothingWritten;
}

std::string summary(const MadePatch& patch) {
    std::string text = "Block of " + std::to_string(patch.length) + (patch.length == 1 ? " byte" : " bytes") +
                       ", variable positions: " +
                       positionList(patch.mask) + "\n";
    for (std::size_t n = 0; n < patch.variants.size(); ++n) {
        const MadeVariant& variant = patch.variants[n];
        text += variantLetter(static_cast<std::int16_t>(n)) + ": " + variant.designation + "\n";
        for (const Sample& sample : variant.samples)
            text += "  " + sample.file + "@" + std::to_string(sample.offset) + (sample.sought ? " (found by search)" : "") +
                    "\n";
    }
    return text;
}

int run(int count, const char* const* values) {
    ParsedCommandLine parsed = parseCommandLine(count, values);
    // Asked before the fault, as both can be set: in "--help --bogus" help is noted before the
    // unknown option stops the parsing. In the other order parsing stops first, and the fault is
    // reported.
    if (parsed.help) {
        console::write(std::string(makeUsage) + makeHelp);
        return exitSound;
    }
    if (parsed.version) {
        console::write("vpatch-make " VPATCHER_VERSION "\n");
        return exitSound;
    }
    if (!parsed.fault.empty()) return usageError(parsed.fault);
    MakeRequest& request = parsed.request;
    const std::vector<std::string> templateNames = templateNamesOf(request);
    // Names and texts are judged before the samples are turned to, so a fault in them is still
    // answered as a usage error.
    std::string fault = patchTextFault(request, templateNames);
    if (!fault.empty()) return usageError(fault);
    // Without --from-pair this keeps its initial values, which still go into the key for makePatch
    // and into the facts for the final check.
    PairFacts pair;
    if (request.fromPair && !pairSamples(request, pair, fault)) return cannotMake(fault);

    MadePatch patch;
    const BlockKey key{static_cast<std::size_t>(pair.keyFrom), static_cast<std::size_t>(pair.keyLength)};
    if (!makePatch(request, patch, fault, key)) return cannotMake(fault);

    // The content of each file is complete in memory before writeFiles touches the folder, so a
    // failure up to here leaves nothing to clean up.
    std::vector<PatchFileData> files;
    files.push_back({request.iniName, patchIniText(request, patch.length, templateNames)});
    for (std::size_t n = 0; n < patch.templates.size(); ++n)
        files.push_back({templateNames[n], std::string(patch.templates[n].begin(), patch.templates[n].end())});
    // The string serves as a plain byte container; built from a range, it keeps zero bytes.
    files.push_back({request.maskName, std::string(patch.mask.begin(), patch.mask.end())});
    if (fault = writeFiles(request.out, files, request.force); !fault.empty()) return cannotMake(fault);

    // What was written on standard output; findings, and a verdict that is
    // one, on standard error, as a usage error is.
    std::string report = summary(patch) + "Written into " + request.out + ":\n";
    for (const PatchFileData& file : files) report += "  " + file.name + "\n";
    console::write(report);
    MadeFrom from;
    from.pair = request.fromPair;
    from.uniqueLength = pair.uniqueLength;
    from.oneTarget = !hasWildcard(destMaskOf(request).value_or(""));
    std::size_t errors = 0;
    std::string findings;
    // Has to follow writeFiles, since it is pointed at the folder and at the INI file's name in
    // it.
    for (const MakeFinding& finding : checkWrittenPatch(request.out, request.iniName, patch, from)) {
        findings += std::string(severityText(finding.severity)) + "[" + findingCodeName(finding.code) +
                    "]: " + finding.message + "\n";
        // Only errors decide the verdict. Findings of another severity are printed, but the exit
        // status stays 0.
        if (finding.severity == Severity::Error) ++errors;
    }
    if (errors == 0) {
        console::writeError(findings);
        console::write("The patch is sound: each sample is found as its own variant at its offset,\n"
                       "and no two variants are alike at every fixed position.\n");
        return exitSound;
    }
    // The written files are left in place, which is why this ends with status 1 and not 2.
    console::writeError(findings + "The patch is not sound (" + std::to_string(errors) +
                        (errors == 1 ? " error" : " errors") + "); its files are written, to be looked at.\n");
    return exitNotSound;
}

}  // namespace

int main(int argc, char** argv) {
    // All three statuses handed to runTool are 2; 0 and 1 come from run alone.
    return runTool(argc, argv, {"vpatch-make", exitNothingWritten, exitNothingWritten, exitNothingWritten}, run);
}
