"""The entry: banner, command line, the patch INI file, title and the
read-the-manual question."""

from harness import Case, Dir
from texts import (ALPHA, BETA, TITLE, banner, hit, ini_not_found, installed, opening, parse_error, patch,
                   refused, usage)

# A folder in which a confirmed run finds one target holding variant a.
FOLDER = {**patch(), "t.bin": b"WXYZ"}
# What such a run prints after the question when nothing answers the menu.
REPORT = hit(ALPHA, "t.bin", 0)

CASES = [
    Case("no_argument", args=[], files=FOLDER, expect=[banner(), usage()], exit=3),
    Case("two_arguments", args=["patch.ini", "patch.ini"], files=FOLDER, expect=[banner(), usage()], exit=3),
    # The path runs straight into "not found".
    Case("missing_ini_file", args=["missing.ini"], files=FOLDER,
         expect=[banner(), ini_not_found("missing.ini")], exit=5),
    Case("ini_path_names_a_directory", args=["sub"], files={**FOLDER, "sub": Dir()},
         expect=[banner(), ini_not_found("sub")], exit=5),
    Case("refused_n", files=FOLDER, stdin="n\n", expect=[opening(), refused()], exit=7),
    Case("refused_empty_line", files=FOLDER, stdin="\ny\n", expect=[opening(), refused()], exit=7),
    Case("refused_end_of_input", files=FOLDER, stdin="", expect=[opening(), refused()], exit=7),
    Case("refused_leading_blank", files=FOLDER, stdin=" y\n", expect=[opening(), refused()], exit=7),
    Case("refused_other_word", files=FOLDER, stdin="ja\n", expect=[opening(), refused()], exit=7),
    # Only the first character counts.
    *[Case(f"accepts_{name}", files=FOLDER, stdin=answer, expect=[opening(), REPORT])
      for name, answer in [("y", "y\n"), ("upper_y", "Y\n"), ("yes", "yes\n"), ("upper_yes", "Yes\n"),
                           ("longer_word", "yesterday, no\n"), ("y_at_end_of_input", "y")]],
    # The answer takes 98 characters, its line end stays pending: the "a" at
    # position 98 belongs to the answer and never reaches the menu.
    Case("answer_of_98_characters", files=FOLDER, stdin="Y" + "z" * 96 + "a\n", expect=[opening(), REPORT]),
    # The 99th character and the line end are left for the menu, which
    # takes the "b" and installs variant b.
    Case("answer_over_98_characters_feeds_the_menu", files=FOLDER, stdin="Y" + "z" * 97 + "b\n",
         expect=[opening(), REPORT, installed(BETA, "t.bin")], after={"t.bin": b"ABCD"}),
    # A missing TITLE leaves an empty title line; the run goes on.
    Case("missing_title", files={**patch(title=None), "t.bin": b"WXYZ"}, stdin="y\n",
         expect=[opening(""), REPORT]),
    Case("empty_title", files={**patch(title=""), "t.bin": b"WXYZ"}, stdin="y\n",
         expect=[opening(""), REPORT]),
    # A title longer than the old 99-character line is shown whole.
    Case("long_title", files={**patch(title="T" * 150 + "!"), "t.bin": b"WXYZ"}, stdin="y\n",
         expect=[opening("T" * 150 + "!"), REPORT]),
    # Patch files written on DOS: CR LF line ends, and nothing after a
    # byte 26 is read (the entry behind it would name no file).
    Case("dos_style_ini_file", files={**FOLDER, "patch.ini": FOLDER["patch.ini"].replace("\n", "\r\n")
                                      + "\x1a[DEST_MASK=none]\r\n"},
         stdin="y\n", expect=[opening(), REPORT]),
    # The command-line path is used as given; only paths from the INI file
    # read "\\" as a separator.
    Case("ini_path_backslash_not_translated", args=["sub\\patch.ini"], files={"sub/patch.ini": FOLDER["patch.ini"]},
         expect=[banner(), ini_not_found("sub\\patch.ini")], exit=5, only="posix"),
    # A file that opens always loads; the first key the patch needs is missing.
    Case("empty_ini_file", ini="", stdin="y\n", expect=[opening(""), parse_error("NR_FILES")], exit=9),
    Case("ini_without_entries", ini="TITLE=not an entry\n [TITLE=indented]\n", stdin="y\n",
         expect=[opening(""), parse_error("NR_FILES")], exit=9),
    Case("ini_path_in_a_subfolder", args=["sub/patch.ini"],
         files={"sub/patch.ini": f"[TITLE={TITLE}]\n"}, stdin="y\n",
         expect=[opening(), parse_error("NR_FILES")], exit=9),
]
