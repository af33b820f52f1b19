// vpatch-make: makes a patch for vpatcher from sample files, writes its
// template, mask and patch INI files into a folder, and checks the result
// with vpatch-check's analysis.
#include "check/findings.h"
#include "make/command_line.h"
#include "make/output_folder.h"
#include "make/patch_text.h"
#include "make/samples.h"
#include "make/verify.h"
#include "platform/console.h"
#include "platform/program_start.h"

#include <new>
#include <string>
#include <vector>

using namespace vpatcher;

namespace {

constexpr int exitSound = 0;
constexpr int exitNotSound = 1;
constexpr int exitNothingWritten = 2;

int usageError(const std::string& fault) {
    console::writeError("vpatch-make: " + fault + "\n" + makeUsage + "(vpatch-make --help for more)\n");
    return exitNothingWritten;
}

int cannotMake(const std::string& fault) {
    console::writeError("vpatch-make: " + fault + "; nothing written\n");
    return exitNothingWritten;
}

std::string summary(const MadePatch& patch) {
    std::string text = "Block of " + std::to_string(patch.length) + " bytes, variable positions: " +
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
    std::string fault = patchTextFault(request, templateNames);
    if (!fault.empty()) return usageError(fault);
    if (request.fromPair && !pairSamples(request, fault)) return cannotMake(fault);

    MadePatch patch;
    if (!makePatch(request, patch, fault)) return cannotMake(fault);

    std::vector<PatchFileData> files;
    files.push_back({request.iniName, patchIniText(request, patch.length, templateNames)});
    for (std::size_t n = 0; n < patch.templates.size(); ++n)
        files.push_back({templateNames[n], std::string(patch.templates[n].begin(), patch.templates[n].end())});
    files.push_back({request.maskName, std::string(patch.mask.begin(), patch.mask.end())});
    if (fault = writeFiles(request.out, files, request.force); !fault.empty()) return cannotMake(fault);

    std::string report = summary(patch) + "Written into " + request.out + ":\n";
    for (const PatchFileData& file : files) report += "  " + file.name + "\n";
    std::size_t errors = 0;
    for (const MakeFinding& finding : checkWrittenPatch(request.out, request.iniName, patch)) {
        report += std::string(severityText(finding.severity)) + ": " + finding.message + "\n";
        if (finding.severity == Severity::Error) ++errors;
    }
    if (errors == 0)
        report += "The patch is sound: each sample is found as its own variant at its offset,\n"
                  "and no two variants are alike at every fixed position.\n";
    else
        report += "The patch is not sound (" + std::to_string(errors) + (errors == 1 ? " error" : " errors") +
                  "); its files are written, to be looked at.\n";
    console::write(report);
    return errors == 0 ? exitSound : exitNotSound;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any file is opened, so that none can take a closed stream's place.
    if (!console::secureStandardStreams()) return exitNothingWritten;
    endRunOnInterrupt();
    int code;
    try {
        const ProgramArguments arguments(argc, argv);
        code = run(arguments.count(), arguments.values());
    } catch (const std::bad_alloc&) {
        console::writeError("vpatch-make: out of memory\n");
        code = exitNothingWritten;
    }
    if (!console::finish()) code = exitNothingWritten;
    return code;
}
