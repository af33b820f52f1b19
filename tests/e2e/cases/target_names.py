"""Found names that Windows' own path rules would turn into another file or
none: each is opened as the very file found, on every platform. Also "?"
over a character of several bytes, long paths and arguments beyond ASCII."""

import os
import sys

from harness import Case, Env, From, Matching, err, out
from texts import ALPHA, BETA, analysing, complete, hit, installed, no_files, not_found, opening, patch, record_line

# "d\a.bin." beside "d\a.bin": Win32 drops the trailing dot and would open
# "d\a.bin" for both.
TRAILING_DOT = Case(
    "trailing_dot_is_its_own_file",
    files={**patch(dest="d\\*"), "d/a.bin": b"..WXYZ", "d/a.bin.": b"..WXYZ"}, stdin="y\nx\nb\n",
    expect=[opening(), hit(ALPHA, "d\\a.bin", 2), hit(ALPHA, "d\\a.bin.", 2), installed(BETA, "d\\a.bin.")],
    after={"d/a.bin.": b"..ABCD"})

DEVICES = ("aux.bin", "com1.bin", "con.bin", "lpt1.bin", "nul.bin")

CYRILLIC = "\u0424\u0430\u0439\u043b\u044b"  # "Файлы"
FOLDER = "\u041f\u0440\u043e\u0442\u043e\u043a\u043e\u043b"  # "Протокол"
OMEGA = "\u03a9"


def utf8(text):
    """The text as the INI file's bytes show it (the harness writes str as Latin-1)."""
    return text.encode("utf-8").decode("latin-1")


# Five folders of 60 characters: the target's path is over 300 characters.
DEEP = "/".join(f"{n}" * 60 for n in range(1, 6))
DEEP_MASK = DEEP.replace("/", "\\")

CASES = [
    TRAILING_DOT,
    # A trailing blank is part of the name too; the run goes on after it.
    Case("trailing_blank_is_part_of_the_name",
         files={**patch(dest="d\\*.bin*"), "d/b.bin ": b"WXYZ", "d/c.bin": b"WXYZ"}, stdin="y\nb\nb\n",
         expect=[opening(), hit(ALPHA, "d\\b.bin ", 0), installed(BETA, "d\\b.bin "),
                 hit(ALPHA, "d\\c.bin", 0), installed(BETA, "d\\c.bin")],
         after={"d/b.bin ": b"ABCD", "d/c.bin": b"ABCD"}),
    # Device names with an extension are ordinary files.
    Case("device_names_with_an_extension_are_files",
         files={**patch(dest="d\\*.bin"), **{"d/" + name: b"WXYZ" for name in DEVICES}},
         stdin="y\n" + "b\n" * len(DEVICES),
         expect=[opening(), [[hit(ALPHA, "d\\" + name, 0), installed(BETA, "d\\" + name)] for name in DEVICES]],
         after={"d/" + name: b"ABCD" for name in DEVICES}),
    # "?" stands for one character, whatever its length in UTF-8 bytes, and
    # for one byte that is no part of a character; "??" is two of them.
    Case("question_mark_matches_one_character",
         files={**patch(dest=utf8(CYRILLIC) + "\\?.bin"), f"{CYRILLIC}/{OMEGA}.bin": b"WXYZ",
                f"{CYRILLIC}/{OMEGA}{OMEGA}.bin": b"WXYZ", f"{CYRILLIC}/ab.bin": b"WXYZ"},
         stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, utf8(CYRILLIC + "\\" + OMEGA) + ".bin", 0),
                 installed(BETA, utf8(CYRILLIC + "\\" + OMEGA) + ".bin")],
         after={f"{CYRILLIC}/{OMEGA}.bin": b"ABCD"}),
    Case("question_marks_match_characters_not_bytes",
         files={**patch(dest="??.bin"), f"{OMEGA}.bin": b"WXYZ", f"{OMEGA}{OMEGA}.bin": b"WXYZ",
                "x\u20ac.bin": b"WXYZ"},
         stdin="y\nb\nb\n",
         expect=[opening(), hit(ALPHA, "x" + utf8("\u20ac") + ".bin", 0), installed(BETA, "x" + utf8("\u20ac") + ".bin"),
                 hit(ALPHA, utf8(OMEGA + OMEGA) + ".bin", 0), installed(BETA, utf8(OMEGA + OMEGA) + ".bin")],
         after={f"{OMEGA}{OMEGA}.bin": b"ABCD", "x\u20ac.bin": b"ABCD"}),
    # A path of more than 260 characters opens and is patched.
    Case("path_longer_than_max_path",
         files={**patch(dest=DEEP_MASK + "\\*.bin"), DEEP + "/t.bin": b"..WXYZ"}, stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, DEEP_MASK + "\\t.bin", 2), installed(BETA, DEEP_MASK + "\\t.bin")],
         after={DEEP + "/t.bin": b"..ABCD"}),
    # Arguments beyond ASCII reach every program whole: the patch file's
    # name, and (below) a change record that vpatcher wrote there.
    Case("patch_file_named_beyond_ascii",
         files={f"{FOLDER}/p.ini": patch()["patch.ini"], **{k: v for k, v in patch().items() if k != "patch.ini"},
                "t.bin": b"WXYZ"},
         args=[f"{FOLDER}/p.ini"], stdin="y\nx\n", expect=[opening(), hit(ALPHA, "t.bin", 0)]),
    Case("change_record_named_beyond_ascii", binary="vpatch-check",
         files={f"{FOLDER}/p.ini": patch()["patch.ini"], **{k: v for k, v in patch().items() if k != "patch.ini"},
                "t.bin": b"WXYZ", "answers": "y\nb\n"},
         first=[("vpatcher", f"{FOLDER}/p.ini", From("answers"), Env({"VPATCHER_LOG": f"{FOLDER}/changes.log"}))],
         args=["--answers", "--log", f"{FOLDER}/changes.log", f"{FOLDER}/p.ini"], expect=[out("y\na\n"), err(utf8(FOLDER) + "/changes.log:1: holds: t.bin at offset 0: holds b (Beta build) as "
                                      "installed over a (Alpha build): the plan puts a back\n"
                                      "Plan: 1 menu, 1 install in 1 of 1 target\n")],
         after={"t.bin": b"ABCD",
                f"{FOLDER}/changes.log": Matching(record_line("t.bin", 0, ("a", ALPHA), ("b", BETA), b"WXYZ", b"ABCD",
                                                               patch_file=f"{FOLDER}/p.ini"))}),
    Case("sample_named_beyond_ascii", binary="vpatch-make",
         args=["--length", "4", "--out", ".", "--variant", OMEGA, f"{OMEGA}.bin@0"],
         expect=[err("vpatch-make: cannot open the sample " + utf8(OMEGA) + ".bin (no such file); nothing written\n")],
         exit=2),
]
