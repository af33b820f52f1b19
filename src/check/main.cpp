// vpatch-check [options] PATCH.INI... [-- TARGET...]: shows a patch author
// what vpatcher will make of a patch, with the program's own reader,
// patch-set rules and scanner, and never writes a file.
#include "analysis/analysis.h"
#include "check/revert_plan.h"
#include "analysis/shown_text.h"
#include "check/output_forms.h"
#include "check/plan.h"
#include "options/option_table.h"
#include "options/tool_main.h"
#include "platform/console.h"
#include "platform/path.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace vpatcher;

namespace {

// run() returns writeRulePlan's result unchanged, and that comes from planMade 0, planRunStops 1
// and planUsage 2 in plan.h. These numbers have to agree with those, or the statuses listed in the
// help text no longer hold.
constexpr int exitProceeds = 0;
constexpr int exitStops = 1;
constexpr int exitUsage = 2;
constexpr int exitNoReport = 2;  // standard output failed: the report is lost

// Written in two places: in front of the help text, and after the message of a usage error, where
// the long help is left out.
const char* const usage =
    "Usage: vpatch-check [--json] PATCH.INI [TARGET...]\n"
    "       vpatch-check [OPTION...] PATCH.INI... [-- TARGET...]\n"
    "       vpatch-check [-C DIR] [--json|--answers] --plan RULES PATCH.INI\n"
    "                    [TARGET...]\n"
    "       vpatch-check [-C DIR] [--json|--answers] --log FILE PATCH.INI\n";

// Starts with a line break because it is joined directly to the usage lines, which leaves one
// blank line between the two.
const char* const help =
    "\n"
    "Shows what vpatcher will make of a patch INI file, without changing any file:\n"
    "every entry as the reader met it and what became of it, the patch set the run\n"
    "builds, the checks of its template and mask files, and every instance that the\n"
    "run would report in each TARGET (without TARGET, in the files that DEST_MASK\n"
    "matches now), found by the program's own scanner.\n"
    "\n"
    "Every file argument before \"--\" is a patch file and every one after it a\n"
    "TARGET; without \"--\", the first is the patch file and the others its targets.\n"
    "\n"
    "Options:\n"
    "  --json              write the same information as one JSON document; with\n"
    "                      --plan or --log, the plan\n"
    "  --show-bytes        show each instance's bytes and what each variant would\n"
    "                      write there\n"
    "  --strict            fail on warnings too, not only on errors\n"
    "  --targets-required  a DEST_MASK that matches no file is an error\n"
    "  -C DIR              check as a run started in DIR: change to DIR first\n"
    "  --plan RULES        print the checked plan that makes vpatcher --plan do\n"
    "                      what RULES say: a=b installs b where a is found, *=c\n"
    "                      wherever a variant is found (a rule for a letter beats\n"
    "                      *), x leaves it; with TARGETs, only there. It names\n"
    "                      every target and instance, with a digest of each block\n"
    "                      and of the patch files. What it does: standard error\n"
    "  --log FILE          read vpatcher's change record (VPATCHER_LOG), tell for\n"
    "                      each line whether the block still holds what was\n"
    "                      installed, and print the checked plan that puts back\n"
    "                      the bytes and permission bits from before the change\n"
    "  --answers           with --plan or --log: print the answers for vpatcher's\n"
    "                      dialogue instead (\"y\", then a letter or x per menu)\n"
    "  -h, --help          show this text and exit\n"
    "  -V, --version       show the version and exit\n"
    "\n"
    "An option's value may also follow it after \"=\": --plan=RULES, --log=FILE.\n"
    "\n"
    "Exit status: 0 when every patch passes, 1 when one would stop vpatcher, has an\n"
    "error (a template or the mask unusable, also without a target here) or, with\n"
    "--strict, a warning; 2 for a usage error, a directory that -C cannot enter, or\n"
    "when the report cannot be written to standard output.\n"
    "--plan: 0 with the plan printed; 1 when the run would stop or the patch files\n"
    "changed while the plan was made (no plan); 2 for a usage error.\n"
    "--log: 0 when the plan puts back every line that needs it; 1 when a line cannot\n"
    "be reverted (the plan printed all the same) or there is no plan; 2 for a usage\n"
    "error.\n";

struct Arguments {
    // One flag per row of outputForms(), at the row's own index. The length is taken from the
    // table, so a new row needs no change here.
    std::vector<bool> formsGiven = std::vector<bool>(outputForms().size());  // by the forms' options
    // Points into the static table, so it stays valid when the Arguments are returned by value. It
    // starts at the first row, the form without an option, and is never null.
    const OutputForm* form = &outputForms().front();
    bool help = false;
    bool version = false;
    CheckOptions check;
    OutputOptions output;
    std::vector<std::string> directories;  // -C, in the order given
    std::vector<std::string> patches;
    std::vector<std::string> targets;
    std::optional<std::string> plan;  // --plan: the rules
    std::optional<std::string> log;   // --log: the change record
    bool reportOption = false;         // an option of the report only, which plans do not take
    std::string fault;  // a usage error

    // The first usage error is the one told.
    void refuse(const std::string& text) {
        // Later faults are dropped, so the order of the checks decides which message is shown.
        // What the parsing loop finds wins over what placeFiles() finds, since that runs after the
        // loop.
        if (fault.empty()) fault = text;
    }
};

// An option of the report only, which plans do not take.
auto reportSetting(bool& flag, Arguments& arguments) {
    // Both captures are references: the setter writes into the Arguments object it was made for
    // and must not be called once that object is gone. The empty string returned means that there
    // is no fault.
    return [&flag, &arguments](const std::string&, OptionArguments&) {
        flag = arguments.reportOption = true;
        return std::string();
    };
}

// The row's first function gives a refusal once the value is set, and its second stores the value.
// Being an optional, the value tells "not given" apart from an empty text. The name is kept as a
// bare pointer, so it has to outlive the row, as a literal does.
OptionRow onceValue(const char* name, const char* valueName, std::optional<std::string>& value) {
    return {{name}, true, valueName,
            [name, &value] { return value ? "option " + std::string(name) + " given twice" : std::string(); },
            [&value](const std::string& text, OptionArguments&) {
                value = text;
                return std::string();
            }};
}

// The output form that the options chose, or why they choose none.
void chooseForm(Arguments& arguments) {
    const std::span<const OutputForm> forms = outputForms();
    // Filled in table order, not in the order of the command line: "--json --answers" and
    // "--answers --json" give the same message.
    std::vector<const OutputForm*> given;
    for (std::size_t n = 0; n < forms.size(); ++n)
        if (arguments.formsGiven[n]) given.push_back(&forms[n]);
    // A form with a null reportPrinter cannot show a report. Refusing "--answers" without --plan
    // or --log is what keeps checkAll() from calling that null pointer.
    for (const OutputForm* form : given)
        if (!form->reportPrinter && !arguments.plan && !arguments.log)
            arguments.refuse(std::string(form->option) + " needs --plan or --log");
    if (given.size() > 1)
        arguments.refuse(std::string(given[0]->option) + " and " + std::string(given[1]->option) +
                         " cannot be combined");
    // Set even when a fault was just recorded. That does no harm, because run() ends on the fault
    // before it uses the form.
    if (!given.empty()) arguments.form = given.front();
}

// The files as patches and targets, and the options that do not go together.
void placeFiles(Arguments& arguments, const std::vector<std::string>& files, bool separated) {
    auto fault = [&](const std::string& text) { arguments.refuse(text); };
    // Comes first so that with both options given this message is the one told. The checks below
    // then may name just "--plan" without misleading anybody.
    if (arguments.plan && arguments.log) fault("--plan and --log cannot be combined");
    if ((arguments.plan || arguments.log) && arguments.reportOption)
        fault(std::string(arguments.plan ? "--plan" : "--log") +
              " takes none of --show-bytes, --strict, --targets-required");
    chooseForm(arguments);
    // On this fault patches stays empty. run() must therefore test the fault before it takes
    // patches.front().
    if (files.empty()) {
        fault("no patch INI file given");
    } else if (separated) {
        // The targets are already in place here: the parsing loop put every file after the
        // separator straight into arguments.targets.
        arguments.patches = files;
    } else {
        // Without a separator, "p.ini a.exe b.exe" gives the patch p.ini and the targets a.exe and
        // b.exe.
        arguments.patches.push_back(files.front());
        arguments.targets.assign(files.begin() + 1, files.end());
    }
    // Can be tested only now that the files are placed. More than one patch arises just in the
    // separated form, as in "--plan a=b p.ini q.ini -- t.exe".
    if ((arguments.plan || arguments.log) && arguments.patches.size() > 1)
        fault(std::string(arguments.plan ? "--plan" : "--log") + " takes one patch INI file");
    if (arguments.log && !arguments.targets.empty()) fault("--log takes no TARGET");
}

// The options and what each sets in the arguments.
OptionTable checkOptions(Arguments& arguments) {
    // The setters in these rows write into the caller's Arguments through references, so the table
    // may be used only while that object exists.
    std::vector<OptionRow> rows{
        {{"--show-bytes"}, false, "", {}, reportSetting(arguments.check.showBytes, arguments)},
        {{"--strict"}, false, "", {}, reportSetting(arguments.output.strict, arguments)},
        {{"--targets-required"}, false, "", {}, reportSetting(arguments.check.targetsRequired, arguments)},
        onceValue("--plan", "RULES", arguments.plan),
        onceValue("--log", "a FILE", arguments.log),
        {{"-C"}, true, "a directory", {},
         [&](const std::string& directory, OptionArguments&) {
             // Unlike --plan and --log, -C may be repeated. Each directory is kept, as run()
             // enters them one after the other.
             arguments.directories.push_back(directory);
             return std::string();
         }},
        flagOption({"--help", "-h"}, arguments.help),
        flagOption({"--version", "-V"}, arguments.version),
    };
    // An option for every output form but the one without.
    for (std::size_t n = 0; n < outputForms().size(); ++n)
        if (!outputForms()[n].option.empty())
            rows.push_back({{outputForms()[n].option}, false, "", {},
                            [&arguments, n](const std::string&, OptionArguments&) {
                                // The index is captured by value, because the loop variable is
                                // gone by the time the option is met.
                                arguments.formsGiven[n] = true;
                                return std::string();
                            }});
    return OptionTable(std::move(rows),
                       {[](std::string_view option, const OptionRow& row) {
                            // The valueName of the row completes the sentence, which is why some
                            // carry an article: "option --log needs a FILE", "option -C needs a
                            // directory".
                            return "option " + std::string(option) + " needs " + row.valueName;
                        },
                        [](std::string_view option) { return "option " + std::string(option) + " takes no value"; }});
}

Arguments parseArguments(int count, const char* const* values) {
    Arguments arguments;
    // Bound to the local arguments above. The table is last used before the return, so its
    // references never outlive their object.
    const OptionTable table = checkOptions(arguments);
    std::vector<std::string> files;  // the file arguments before "--", or all of them
    bool optionsEnded = false;
    bool separated = false;  // "--" came after a file: the targets follow
    OptionArguments cursor(count, values);
    while (cursor.more()) {
        std::string_view argument = cursor.take();
        // Needs a file before it, but works also after the options have ended: in "-- p.ini --
        // t.exe" the first "--" ends the options, and the second makes t.exe a target.
        if (argument == "--" && !separated && !files.empty()) {
            separated = true;
            optionsEnded = true;
            continue;
        }
        // With the options already ended and no separator due, "--" falls through to the next test
        // and is taken as a file name.
        if (argument == "--" && !optionsEnded) {
            // Before any file, it only ends the options, as it always did.
            optionsEnded = true;
            continue;
        }
        // A lone "-" is shorter than two characters and so counts as a file, not as an option.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            (separated ? arguments.targets : files).emplace_back(argument);
            continue;
        }
        // --opt=value is --opt value, and -CDIR is -C DIR.
        OptionTable::Split split{argument, std::nullopt};
        // "-Csrc" becomes the name "-C" with the value "src". A bare "-C" keeps a null value, and
        // the cursor handed to take() gives access to the argument behind it.
        if (argument.substr(0, 2) == "--")
            split = OptionTable::split(argument);
        else if (argument.size() > 2 && argument.substr(0, 2) == "-C")
            split = {"-C", std::string(argument.substr(2))};
        if (const OptionRow* row = table.find(split.name)) {
            if (std::string why = table.take(*row, split.name, split.value, cursor); !why.empty()) arguments.refuse(why);
        } else {
            // Parsing goes on after a fault, so a later --help is still seen: "--bogus --help"
            // shows the help and exits with 0.
            arguments.refuse("unknown option " + std::string(argument));
        }
    }
    placeFiles(arguments, files, separated);
    return arguments;
}

// One patch at a time, its report written before the next is made.
int checkAll(const Arguments& arguments) {
    // reportPrinter is not null here: chooseForm() records a fault for a form of plans only when
    // neither --plan nor --log is given, and run() then never gets this far.
    const std::unique_ptr<ReportPrinter> printer = arguments.form->reportPrinter(arguments.output);
    return printReports(
        arguments.patches,
        [&](const std::string& patch) { return checkPatch(patch, arguments.targets, arguments.check); },
        arguments.output, *printer);
}

int run(int count, const char* const* values) {
    Arguments arguments = parseArguments(count, values);
    // Help and version come before the fault, so that either is answered even on a command line
    // that is otherwise wrong.
    if (arguments.help) {
        console::write(std::string(usage) + help);
        return exitProceeds;
    }
    if (arguments.version) {
        console::write("vpatch-check " VPATCHER_VERSION "\n");
        return exitProceeds;
    }
    // Has to come before the directories are entered and the patches used. Past this point there
    // is at least one patch, and with --plan or --log exactly one.
    if (!arguments.fault.empty()) {
        console::writeError("vpatch-check: " + arguments.fault + "\n" + usage);
        return exitUsage;
    }
    // As make -C and git -C do: every path, PATCH.INI and TARGET included,
    // is then read from there, as a run started there reads it.
    for (const std::string& directory : arguments.directories) {
        std::string why;
        // Each directory is entered from the one before, so "-C a -C b" ends in a/b when both are
        // relative. A failure ends the tool before any patch is read.
        if (!changeDirectory(directory, why)) {
            console::writeError("vpatch-check: cannot change to directory " + shown(directory, 200, false) +
                                causeAside({OpenFailure::Other, why}) + "\n");
            return exitUsage;
        }
    }
    const OutputForm& form = *arguments.form;
    // At most one of --plan and --log is set here, as placeFiles() refuses both together, so the
    // order of these two tests does not matter.
    if (arguments.plan) return writeRulePlan(*arguments.plan, arguments.patches.front(), arguments.targets, form);
    if (arguments.log) return writeRevertPlan(*arguments.log, arguments.patches.front(), form);
    return checkAll(arguments);
}

}  // namespace

int main(int argc, char** argv) {
    return runTool(argc, argv, {"vpatch-check", exitNoReport, exitStops, exitNoReport}, run);
}
