/*
 * Answers --help and --version before the rest of the program treats the argument as a path. The
 * argument must be alone, match one of the two words exactly and name nothing on disk; failing one
 * of these tests, the function returns false with nothing written. The string tests come first, so
 * the file system is asked only about those two words.
 */
#include "driver/information_options.h"

#include "platform/console.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace vpatcher {

namespace {

const char* const usage =
    "Usage: vpatcher PATCH.INI\n"
    "       vpatcher [--dry-run] --plan PLAN\n"
    "       vpatcher [--dry-run] --rules RULES PATCH.INI\n"
    "\n"
    "Applies the patch that the patch INI file PATCH.INI describes to the files of\n"
    "an installation: searches every file that its DEST_MASK names for the block\n"
    "in any of the patch's variants, reports the variant it found and where, and\n"
    "offers to install another variant over it. It asks first whether you have\n"
    "read the patch's manual, and writes nothing before you choose a variant.\n"
    "PATCH.INI is the only argument.\n"
    "\n"
    "  --plan PLAN    carry out a checked plan (vpatch-check --plan or --log made\n"
    "                 it) without the dialogue: every target is searched and\n"
    "                 compared with the plan before anything is written, and the\n"
    "                 blocks are installed all together or not at all\n"
    "  --rules RULES  the same with the plan made from RULES (a=b,*=c,a=x) now\n"
    "  --dry-run      with either: stop before the first write\n"
    "  --help         show this text and exit\n"
    "  --version      show the version and exit\n"
    "(--help and --version only when no file of that name exists: such a file\n"
    "is read as PATCH.INI)\n"
    "\n"
    "A run of a plan or of rules ends with one line that tells a script what\n"
    "happened: \"Done: ...\" when it installed, \"Nothing to do: ...\" when every\n"
    "action is x or holds already (both exit status 0), \"Preflight passed: ...\"\n"
    "for --dry-run; a refusal or a failure ends with exit status 2, nothing\n"
    "written or every block put back.\n"
    "\n"
    "The manual: man vpatcher; on Windows vpatcher.txt, beside vpatcher.exe.\n"
    "vpatch-check PATCH.INI, installed beside vpatcher, shows what a run would\n"
    "make of a patch without changing any file (vpatch-check --help), and\n"
    "vpatch-make makes a patch from sample files (vpatch-make --help).\n";

// Anything of that name, a dangling link or a folder included, keeps its
// meaning as a path; so does a name whose status cannot be learned.
bool nothingNamed(const char* name) {
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link reports its own type and not
    // not_found. With the error_code overload a failed lookup does not throw; it yields another
    // type than not_found, and the name stays a path.
    return std::filesystem::symlink_status(name, error).type() == std::filesystem::file_type::not_found;
}

}  // namespace

bool answerInformationOption(int argumentCount, const char* const* arguments) {
    // The program's name is counted, so this admits one argument and guards the read of
    // arguments[1].
    if (argumentCount != 2) return false;
    const std::string_view argument = arguments[1];
    // The flag both admits the argument and picks the text below. The match is exact: "--HELP" is
    // left to be read as a path.
    const bool help = argument == "--help";
    if (!help && argument != "--version") return false;
    if (!nothingNamed(arguments[1])) return false;
    // VPATCHER_VERSION has to be a string literal, since the compiler joins it with the literals
    // on both sides.
    console::write(help ? usage : "vpatcher " VPATCHER_VERSION "\n");
    return true;
}

}  // namespace vpatcher
