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

from harness import CLOSED, Case, Do, File, Send, Wait, err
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


def held(name):
    return [sys.executable, HOLD_FILE, name]


def in_use(path):
    return err("File " + path + " is in use by another program; nothing written\n")


# The low byte of STATUS_CONTROL_C_EXIT (0xC000013A), as Linux sees Wine's
# exit status.
CONTROL_C_EXIT = 0x3A


def interrupt(context):
    os.kill(context.pid, signal.SIGINT)  # Wine gives it to the program as Ctrl+C
    time.sleep(2)  # the end of input that follows must not come first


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
    # Cleared before the open for writing failed, the attribute stays cleared.
    Case("read_write_open_fails_after_attribute_cleared", binary="vpatcher_faulty", env={"VPATCHER_FAULTS": "rw-open"},
         files={**patch(), "t.bin": File(b"..WXYZ..", mode=0o444)}, stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, "t.bin", 2), cannot_open("t.bin", "output")], exit=2,
         after={"t.bin": File(b"..WXYZ..", mode=0o644)}, only="windows"),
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
