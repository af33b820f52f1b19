"""The change record: with VPATCHER_LOG naming a file, one line per installed
block after "Patch succeeded" (time, path, offset, variant found and
installed, the bytes before and after); a record that cannot be written
stops the run with exit code 2."""

import re

from harness import Case, Dir, Matching, err
from texts import (ALPHA, BETA, inserting, analysing, complete, hit, installed, not_found, opening, patch)

TIME = rb"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"


def line(path, offset, found, chosen, before, after):
    """The expected line as a pattern: the time, then the fixed fields."""
    fields = [path, str(offset), *found, *chosen, before.hex(), after.hex()]
    return TIME + b"\t" + re.escape("\t".join(fields).encode()) + b"\n"


def record(*lines, earlier=b""):
    return Matching(re.escape(earlier) + b"".join(lines))


A, B = ("a", ALPHA), ("b", BETA)
LOG = {"VPATCHER_LOG": "changes.log"}


def unable(path):
    return err("Unable to write log file " + path + "\n")


CASES = [
    # Installs, an "x" and a miss: only the installs are recorded, in order,
    # and a record that already holds lines keeps them.
    Case("installs_recorded_x_and_misses_not",
         files={**patch(multi="YES", mask=b"\0\1\0\0"), "1.bin": b"..WXYZ..WQYZ", "2.bin": b"....",
                "changes.log": b"earlier line\n"},
         env=LOG, stdin="y\nb\nx\n",
         expect=[opening(), hit(ALPHA, "1.bin", 2), installed(BETA, "1.bin"),
                 hit(ALPHA, "1.bin", 8, 2), analysing("1.bin"), complete("1.bin"), analysing("2.bin"),
                 not_found("2.bin")],
         after={"1.bin": b"..AXCD..WQYZ",
                "changes.log": record(line("1.bin", 2, A, B, b"WXYZ", b"AXCD"), earlier=b"earlier line\n")}),
    # A record that does not exist yet is created; one per block of a run.
    Case("record_created_with_one_line_per_block",
         files={**patch(dest="t/*.bin"), "t/1.bin": b"ABCD", "t/2.bin": b"WXYZ", "logs": Dir()},
         env={"VPATCHER_LOG": "logs/changes.log"}, stdin="y\na\nb\n",
         expect=[opening(), hit(BETA, "t/1.bin", 0), installed(ALPHA, "t/1.bin"),
                 hit(ALPHA, "t/2.bin", 0), installed(BETA, "t/2.bin")],
         after={"t/1.bin": b"WXYZ", "t/2.bin": b"ABCD",
                "logs/changes.log": record(line("t/1.bin", 0, B, A, b"ABCD", b"WXYZ"),
                                           line("t/2.bin", 0, A, B, b"WXYZ", b"ABCD"))}),
    # Control bytes in a found name become "?" in the record as on the screen.
    Case("control_bytes_in_the_recorded_name",
         files={**patch(dest="t/*.bin"), "t/tab\tname.bin": b"WXYZ"},
         env=LOG, stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, "t/tab?name.bin", 0), installed(BETA, "t/tab?name.bin")],
         after={"t/tab\tname.bin": b"ABCD", "changes.log": record(line("t/tab?name.bin", 0, A, B, b"WXYZ", b"ABCD"))},
         only="posix"),
    # An empty value records nothing, as if the variable were not set.
    Case("empty_variable_records_nothing",
         files={**patch(), "1.bin": b"WXYZ"}, env={"VPATCHER_LOG": ""}, stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, "1.bin", 0), installed(BETA, "1.bin")], after={"1.bin": b"ABCD"}),
    # A record that cannot be opened: nothing is touched at all.
    Case("record_that_cannot_be_opened",
         files={**patch(), "1.bin": b"WXYZ", "changes.log": Dir()}, env=LOG, stdin="y\nb\n",
         expect=[opening(), unable("changes.log")], exit=2),
    # A line that cannot be written: a change that is not recorded is not
    # made. The block goes back, and the run ends before the next target.
    Case("record_that_cannot_be_written",
         files={**patch(), "1.bin": b"WXYZ", "2.bin": b"WXYZ"}, env={**LOG, "VPATCHER_FAULTS": "log-write"},
         binary="vpatcher_faulty",
         stdin="y\nb\nb\n",
         expect=[opening(), hit(ALPHA, "1.bin", 0), inserting(BETA, "1.bin"),
                 err("Unable to write log file changes.log; nothing written\n")],
         after={"changes.log": b""}, exit=2),
]
