// vpatch-check PATCH.INI [TARGET...]: shows a patch author what vpatcher
// will make of a patch, with the program's own reader, patch-set rules and
// scanner, and never writes a file.
#include "check/analysis.h"
#include "check/human_output.h"
#include "check/json_output.h"
#include "platform/console.h"

#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int exitProceeds = 0;
constexpr int exitStops = 1;
constexpr int exitUsage = 2;
constexpr int exitNoReport = 2;  // standard output failed: the report is lost

const char* const usage = "Usage: vpatch-check [--json] PATCH.INI [TARGET...]\n";

const char* const help =
    "\n"
    "Shows what vpatcher will make of a patch INI file, without changing any file:\n"
    "every entry as the reader met it and what became of it, the patch set the run\n"
    "builds, the checks of its template and mask files, and every instance that the\n"
    "run would report in each TARGET (without TARGET, in the files that DEST_MASK\n"
    "matches now), found by the program's own scanner.\n"
    "\n"
    "Options:\n"
    "  --json     write the same information as one JSON document\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when the run would proceed without a parse error or a file\n"
    "error, 1 when it would stop, 2 for a usage error or when the report cannot be\n"
    "written to standard output.\n";

struct Arguments {
    bool json = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> files;  // PATCH.INI, then the targets
    std::string fault;               // a usage error
};

Arguments parseArguments(int count, const char* const* values) {
    Arguments arguments;
    bool optionsEnded = false;
    for (int i = 1; i < count; ++i) {
        std::string_view argument = values[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            arguments.files.emplace_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--json") {
            arguments.json = true;
        } else if (argument == "--help" || argument == "-h") {
            arguments.help = true;
        } else if (argument == "--version") {
            arguments.version = true;
        } else if (arguments.fault.empty()) {
            arguments.fault = "unknown option " + std::string(argument);
        }
    }
    if (arguments.fault.empty() && arguments.files.empty()) arguments.fault = "no patch INI file given";
    return arguments;
}

int run(int count, const char* const* values) {
    Arguments arguments = parseArguments(count, values);
    if (arguments.help) {
        console::write(std::string(usage) + help);
        return exitProceeds;
    }
    if (arguments.version) {
        console::write("vpatch-check " VPATCHER_VERSION "\n");
        return exitProceeds;
    }
    if (!arguments.fault.empty()) {
        console::writeError("vpatch-check: " + arguments.fault + "\n" + usage);
        return exitUsage;
    }
    std::vector<std::string> targets(arguments.files.begin() + 1, arguments.files.end());
    Report report = checkPatch(arguments.files.front(), targets);
    int status = report.run.stop == RunOutcome::Stop::None ? exitProceeds : exitStops;
    return arguments.json ? writeJsonReport(report, status) : writeHumanReport(report, status);
}

}  // namespace

int main(int argc, char** argv) {
    // Before any file is opened, so that none can take a closed stream's place.
    if (!console::secureStandardStreams()) return exitNoReport;
    int code;
    try {
        code = run(argc, argv);
    } catch (const std::bad_alloc&) {
        console::writeError("vpatch-check: out of memory\n");
        code = exitStops;
    }
    if (!console::finish()) code = exitNoReport;
    return code;
}
