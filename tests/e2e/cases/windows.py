"""Windows files under Wine: the read-only, hidden and system attributes of
real targets, and names beyond ASCII.

Wine shows a file without any write permission bit as read-only, and gives
it the owner's write bit back when the attribute is cleared. The hidden and
system attributes it keeps in the file's user.DOSATTRIB extended attribute,
in Samba's notation ("0x2" hidden, "0x4" system); the cases set them there
while the program waits for its confirmation, before it looks for targets.
"""

import os
import signal
import sys
import time

from harness import CLOSED, Case, Do, File, Send, Wait, err, out
from texts import (ALPHA, BETA, QUESTION, analysing, attribute_failed, cannot_open, hit, installed, no_files,
                   not_found, opening, patch)

HIDDEN, SYSTEM = 0x2, 0x4


def give_attributes(attributes):
    """An action that gives files (name -> attribute bits) DOS attributes."""
    def action(context):
        for name, bits in attributes.items():
            os.setxattr(context.path(name), "user.DOSATTRIB", b"0x%x" % bits)
    return Do(action)


def missed(*paths):
    return [[analysing(path), not_found(path)] for path in paths]


CAFE = "caf\xc3\xa9.bin"  # the UTF-8 bytes of "café.bin", as the INI file holds them
FOLDER = "donn\xc3\xa9es"  # "données"

# The file is held by another program, which shares reading but not writing
# (tests/e2e/hold_file.py runs it beside vpatcher).
HOLD_FILE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "hold_file.py")


def held(name, exclusive=False):
    return [sys.executable, HOLD_FILE, *(["--exclusive"] if exclusive else []), name]


def in_use(path):
    return err("File " + path + " is in use by another program; nothing written\n")


# The low byte of STATUS_CONTROL_C_EXIT (0xC000013A), as Linux sees Wine's
# exit status.
CONTROL_C_EXIT = 0x3A


def interrupt(context):
    os.kill(context.pid, signal.SIGINT)  # Wine gives it to the program as Ctrl+C
    time.sleep(2)  # the end of input that follows must not come first


# vpatch-check on the standard patch and a target it cannot open, held by
# another program.
HELD_TARGET_REPORT = """\
vpatch-check: patch.ini

Entries, in file order
  line 1: [TITLE=Demo patch 1.2]
          stored: "Demo patch 1.2"
  line 2: [NR_FILES=2]
          stored: 2
  line 3: [LENGTH=4]
          stored: 4
  line 4: [DEST_MASK=*.bin]
          stored: "*.bin"
  line 5: [MULTI_INST=NO]
          stored: no
  line 6: [DESIG0=Alpha build]
          stored: "Alpha build"
  line 7: [FILE0=t0.tpl]
          stored: "t0.tpl"
  line 8: [DESIG1=Beta build]
          stored: "Beta build"
  line 9: [FILE1=t1.tpl]
          stored: "t1.tpl"
  line 10: [RFILE=m.msk]
           stored: "m.msk"

Patch set
  NR_FILES    2
  LENGTH      4
  DEST_MASK   "*.bin"
  MULTI_INST  no
  variant a   "Alpha build", template "t0.tpl"
  variant b   "Beta build", template "t1.tpl"
  RFILE       "m.msk"

Files
  template a  "t0.tpl": 4 bytes
  template b  "t1.tpl": 4 bytes
  mask        "m.msk": 4 bytes, 0 of 4 positions variable
  DEST_MASK matches 1 file now, taken in this order:
    t.bin

Instances in the targets given, answering "x" to every menu
  t.bin
    cannot be opened (in use by another program)

Findings
  patch.ini: error[target-open]: the target "t.bin" cannot be opened (in use by another program): the run stops with "unable to open file t.bin for input"

Verdict: the run would stop with exit code 2: unable to open file t.bin for input
Check: 1 error, 0 warnings, 0 notes; exit status 1
"""


CASES = [
    # The read-only attribute is cleared by an installation and stays so;
    # "x" leaves it set.
    Case("read_only_target_made_writable", files={**patch(), "t.bin": File(b"..WXYZ..", mode=0o444)},
         stdin="y\nb\n", expect=[opening(), hit(ALPHA, "t.bin", 2), installed(BETA, "t.bin")],
         after={"t.bin": File(b"..ABCD..", mode=0o644)}, only="windows"),
    Case("read_only_target_left_alone_by_x", files={**patch(), "t.bin": File(b"..WXYZ..", mode=0o444)},
         stdin="y\nx\n", expect=[opening(), hit(ALPHA, "t.bin", 2)], only="windows"),
    # The failed clearing of the attribute stops the run on a read-only
    # target, whoever runs it: the attribute decides, not the user's rights.
    Case("attribute_change_fails_on_read_only_target", binary="vpatcher_faulty", env={"VPATCHER_FAULTS": "attr"},
         files={**patch(), "t.bin": File(b"..WXYZ..", mode=0o444)}, stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, "t.bin", 2), attribute_failed("t.bin")], exit=2, only="windows"),
    # Cleared before the open for writing failed, the attribute goes back.
    Case("read_write_open_fails_after_attribute_cleared", binary="vpatcher_faulty", env={"VPATCHER_FAULTS": "rw-open"},
         files={**patch(), "t.bin": File(b"..WXYZ..", mode=0o444)}, stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, "t.bin", 2), cannot_open("t.bin", "output")], exit=2, only="windows"),
    # Hidden and system files are no targets, however well they match; a
    # read-only one is.
    Case("hidden_and_system_files_skipped",
         files={**patch(dest="d\\*.bin"), "d/a.bin": b"..", "d/h.bin": b"WXYZ", "d/s.bin": b"WXYZ",
                "d/hs.bin": b"WXYZ", "d/r.bin": File(b"..", mode=0o444)},
         dialogue=[Wait(QUESTION), give_attributes({"d/h.bin": HIDDEN, "d/s.bin": SYSTEM, "d/hs.bin": HIDDEN | SYSTEM}),
                   Send("y\n")],
         expect=[opening(), missed("d\\a.bin", "d\\r.bin")], only="windows"),
    # Names beyond ASCII, written in UTF-8 in the patch file: the folder of
    # DEST_MASK, the found target and a template file all open, and the
    # target's name is shown in the INI file's bytes. The same on POSIX.
    Case("non_ascii_names",
         files={**patch(dest=FOLDER + "\\*.bin", FILE0="mod\xc3\xa8le.tpl"), "modèle.tpl": b"WXYZ",
                "données/café.bin": b"..WXYZ.."},
         stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, FOLDER + "\\" + CAFE, 2), installed(BETA, FOLDER + "\\" + CAFE)],
         after={"données/café.bin": b"..ABCD.."}),
    # A name holding "\\", as a foreign file system can show one, is no
    # target: joined to the folder, it would name a file in a subfolder.
    Case("backslash_in_a_found_name_is_no_target",
         files={**patch(dest="d\\*.bin"), "d/sub\\x.bin": b"WXYZ", "d/sub/x.bin": b"WXYZ"}, stdin="y\n",
         expect=[opening(), no_files("d\\*.bin")], only="windows"),
    # A target that a running program holds without write sharing is left as
    # it was, its read-only attribute too, and the run stops.
    Case("target_in_use_by_another_program", files={**patch(), "t.bin": b"..WXYZ..", "u.bin": b"WXYZ"},
         launcher=held("t.bin"), stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, "t.bin", 2), in_use("t.bin")], exit=2, only="windows"),
    Case("read_only_target_in_use_keeps_its_attribute",
         files={**patch(), "t.bin": File(b"..WXYZ..", mode=0o444)}, launcher=held("t.bin"), stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, "t.bin", 2), in_use("t.bin")], exit=2, only="windows"),
    # Held without even read sharing, a target cannot be scanned: the run
    # stops there, and vpatch-check tells why.
    Case("target_held_exclusively_cannot_be_scanned", files={**patch(), "t.bin": b"WXYZ"},
         launcher=held("t.bin", exclusive=True), stdin="y\n",
         expect=[opening(), cannot_open("t.bin")], exit=2, only="windows"),
    Case("check_names_a_target_held_exclusively", binary="vpatch-check", args=["patch.ini", "t.bin"],
         files={**patch(), "t.bin": b"WXYZ"}, launcher=held("t.bin", exclusive=True),
         expect=[out(HELD_TARGET_REPORT)], exit=1, only="windows"),
    # Ctrl+C ends the run with STATUS_CONTROL_C_EXIT, as on Windows, at the
    # confirmation and at the menu; nothing is written.
    Case("ctrl_c_at_the_question", files={**patch(), "t.bin": b"WXYZ"},
         dialogue=[Wait(QUESTION), Do(interrupt)], expect=[opening()], exit=CONTROL_C_EXIT, only="windows"),
    Case("ctrl_c_at_the_menu", files={**patch(), "t.bin": b"WXYZ"},
         dialogue=[Send("y\n"), Wait("x: Do nothing\n"), Do(interrupt)], expect=[opening(), hit(ALPHA, "t.bin", 0)],
         exit=CONTROL_C_EXIT, only="windows"),
    # Started with standard output closed (Wine hands over a folder's handle
    # instead), the run writes to NUL and goes on as usual.
    Case("closed_stdout_runs_on", files={**patch(), "t.bin": b"WXYZ"}, stdin="y\nb\n", streams={"stdout": CLOSED},
         expect=[], after={"t.bin": b"ABCD"}, only="windows"),
]
