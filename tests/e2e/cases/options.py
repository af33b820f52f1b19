"""`vpatcher --help` and `vpatcher --version`: the usage or the version alone,
on standard output, when the only argument is one of them and nothing of
that name exists; every other argument is the patch INI file's path as
before, and so are these two when a file or folder has their name."""

from harness import Case, Dir, Symlink, err, out
from texts import ALPHA, banner, hit, ini_not_found, opening, patch, usage

USAGE = (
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
    "vpatch-make makes a patch from sample files (vpatch-make --help).\n")
VERSION = "vpatcher 1.0.0\n"

# A folder in which a run of patch.ini finds one target holding variant a.
FOLDER = {**patch(), "t.bin": b"WXYZ"}
PATCH_TEXT = FOLDER["patch.ini"]

CASES = [
    # No banner: a user asking for the usage or the version gets just that.
    Case("help", args=["--help"], files=FOLDER, expect=[out(USAGE)]),
    Case("version", args=["--version"], files=FOLDER, expect=[out(VERSION)]),
    # Not passed off as shown: a standard output that cannot take the text.
    *[Case(f"{name}_on_full_device", args=[argument], files=FOLDER, streams={"stdout": "/dev/full"},
           expect=[err("Unable to write to standard output\n")], exit=2, only="posix")
      for name, argument in [("help", "--help"), ("version", "--version")]],

    # A file of that name is the patch, read and run as any other.
    *[Case(f"{name}_file_is_the_patch", args=[argument], files={**FOLDER, argument: PATCH_TEXT},
           stdin="y\n", expect=[opening(), hit(ALPHA, "t.bin", 0)])
      for name, argument in [("help", "--help"), ("version", "--version")]],
    # Anything else of that name keeps it a path: the patch cannot be opened.
    *[Case(f"{name}_{kind}_is_a_path", args=[argument], files={**FOLDER, argument: entry},
           expect=[banner(), ini_not_found(argument)], exit=5, only=only)
      for name, argument in [("help", "--help"), ("version", "--version")]
      for kind, entry, only in [("folder", Dir(), None), ("dangling_link", Symlink("missing.ini"), "posix")]],
    # A link to a patch is followed as before.
    Case("help_link_to_a_patch", args=["--help"], files={**FOLDER, "--help": Symlink("patch.ini")},
         stdin="y\n", expect=[opening(), hit(ALPHA, "t.bin", 0)], only="posix"),

    # Other arguments that begin with a dash are patch paths, as before.
    *[Case(f"dash_argument_{name}", args=[argument], files=FOLDER,
           expect=[banner(), ini_not_found(argument)], exit=5)
      for name, argument in [("h", "-h"), ("upper_v", "-V"), ("v", "-v"), ("single_dash_help", "-help"),
                             ("upper_help", "--HELP"), ("help_with_value", "--help="),
                             ("version_with_blank", "--version "), ("help_in_a_folder", "sub/--help"),
                             ("double_dash", "--"), ("dash", "-")]],
    Case("dash_h_file_is_the_patch", args=["-h"], files={**FOLDER, "-h": PATCH_TEXT},
         stdin="y\n", expect=[opening(), hit(ALPHA, "t.bin", 0)]),

    # With another argument the count is wrong, as before.
    *[Case(f"two_arguments_{name}", args=arguments, files=FOLDER, expect=[banner(), usage()], exit=3)
      for name, arguments in [("help_first", ["--help", "patch.ini"]), ("help_last", ["patch.ini", "--help"]),
                              ("version_first", ["--version", "patch.ini"]), ("both", ["--help", "--version"])]],
]
