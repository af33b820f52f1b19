"""The change record: with VPATCHER_LOG naming a file, one line per installed
block, written and made durable before "Patch succeeded" (version 2: time,
absolute paths of the target and the patch INI file, offset, variant found
and installed, the bytes before and after, the permission bits before and
after); a line that cannot be written takes the block back and stops the run
with exit code 2; a record cut short gets its end of line first."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

from harness import Case, Dir, File, Matching, err
from texts import (ALPHA, BETA, analysing, complete, hit, inserting, installed, not_found, opening, patch,
                   record_line)

A, B = ("a", ALPHA), ("b", BETA)
LOG = {"VPATCHER_LOG": "changes.log"}


def line(path, offset, found, chosen, before, after, modes=(0o644, 0o644)):
    return record_line(path, offset, found, chosen, before, after, modes)


def record(*lines, earlier=b""):
    return Matching(re.escape(earlier) + b"".join(lines))


def unable(path):
    return err("Unable to write log file " + path + "\n")


def unrecorded(path):
    return err("Unable to write log file " + path + "; nothing written\n")


# The record on a file system that is full: a tmpfs of two pages, mounted in
# a mount namespace of the run's own on the empty folder "full". The record's
# first page is taken by its earlier lines, the second by a filler, so that
# the new line's write stops short at the page's end. What the record holds
# afterwards is copied out to changes.after.
FULL = r"""
unshare -m sh -c '
mount -t tmpfs -o size=8k tmpfs full || exit 97
cp changes.before full/changes.log && head -c 4096 /dev/zero > full/filler || exit 98
"$@"
code=$?
cp full/changes.log changes.after
exit $code' sh "$@"
"""


def full_fs_skip():
    if not sys.platform.startswith("linux") or not shutil.which("unshare"):
        return "needs Linux and unshare to mount a small tmpfs"
    with tempfile.TemporaryDirectory() as folder:
        trial = subprocess.run(["unshare", "-m", "sh", "-c", 'mount -t tmpfs -o size=8k tmpfs "$1"', "sh", folder],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return None if trial.returncode == 0 else "this user may not mount a tmpfs in a mount namespace of its own"


# Earlier lines that fill the record's first page but for 96 bytes.
EARLIER = (b"earlier line " + b"." * 86 + b"\n") * 40
assert len(EARLIER) == 4000

# The reader of standard output stops at "Inserting": the program's next
# write to it meets a closed pipe. The slow write gives the reader time to
# be gone. The program's own status goes into the file "status".
def strace_skip():
    if not shutil.which("strace"):
        return "needs strace to see the order of the writes and syncs"
    trial = subprocess.run(["strace", "-o", os.devnull, "true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return None if trial.returncode == 0 else "strace cannot trace here"


# The block written and synced, then the record's line written in one write
# and synced, and only then "Patch succeeded".
SYNCED_IN_ORDER = Matching(rb'.*write\((\d+), "ABCD", 4\) += 4\nfsync\(\1\) += 0\n'
                           rb'write\((\d+), "v2\\t[^\n]*\) += \d+\nfsync\(\2\) += 0\n'
                           # the folder of the rollback record, once it is removed
                           rb'(?:fsync\(\d+\) += 0\n)?'
                           rb'write\(1, "Patch succeeded\\n", 16\) += 16\n.*')

READER_GONE = ["sh", "-c", '{ "$@"; echo $? > status; } | grep -m1 -q Inserting', "sh"]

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
    # A record whose last line has no end of line (a run of an older release
    # cut short, an editor): the new line goes on a line of its own.
    Case("record_without_a_final_end_of_line",
         files={**patch(), "1.bin": b"WXYZ", "changes.log": b"half a line"},
         env=LOG, stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, "1.bin", 0), installed(BETA, "1.bin")],
         after={"1.bin": b"ABCD",
                "changes.log": record(line("1.bin", 0, A, B, b"WXYZ", b"ABCD"), earlier=b"half a line\n")}),
    # The permission bits as they were and as the installation left them.
    Case("permission_bits_recorded",
         files={**patch(), "1.bin": File(b"WXYZ", mode=0o444)},
         env=LOG, stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, "1.bin", 0), installed(BETA, "1.bin")],
         after={"1.bin": File(b"ABCD", mode=0o644),
                "changes.log": record(line("1.bin", 0, A, B, b"WXYZ", b"ABCD", (0o444, 0o644)))},
         only="posix"),
    # A record that does not exist yet is created; one per block of a run.
    Case("record_created_with_one_line_per_block",
         files={**patch(dest="t/*.bin"), "t/1.bin": b"ABCD", "t/2.bin": b"WXYZ", "logs": Dir()},
         env={"VPATCHER_LOG": "logs/changes.log"}, stdin="y\na\nb\n",
         expect=[opening(), hit(BETA, "t/1.bin", 0), installed(ALPHA, "t/1.bin"),
                 hit(ALPHA, "t/2.bin", 0), installed(BETA, "t/2.bin")],
         after={"t/1.bin": b"WXYZ", "t/2.bin": b"ABCD",
                "logs/changes.log": record(line("t/1.bin", 0, B, A, b"ABCD", b"WXYZ"),
                                           line("t/2.bin", 0, A, B, b"WXYZ", b"ABCD"))}),
    # Control bytes and "\" in a name: "?" on the screen, escaped in the
    # record, so that the name comes back exactly.
    Case("control_bytes_in_the_recorded_name",
         files={**patch(dest="t/*.bin"), "t/tab\tname\\\x7f.bin": b"WXYZ"},
         env=LOG, stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, "t/tab?name\\?.bin", 0), installed(BETA, "t/tab?name\\?.bin")],
         after={"t/tab\tname\\\x7f.bin": b"ABCD",
                "changes.log": record(line("t/tab\tname\\\x7f.bin", 0, A, B, b"WXYZ", b"ABCD"))},
         only="posix"),
    # An empty value records nothing, as if the variable were not set.
    Case("empty_variable_records_nothing",
         files={**patch(), "1.bin": b"WXYZ"}, env={"VPATCHER_LOG": ""}, stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, "1.bin", 0), installed(BETA, "1.bin")], after={"1.bin": b"ABCD"}),
    # A record that cannot be opened: nothing is touched at all.
    Case("record_that_cannot_be_opened",
         files={**patch(), "1.bin": b"WXYZ", "changes.log": Dir()}, env=LOG, stdin="y\nb\n",
         expect=[opening(), unable("changes.log")], exit=2),
    # A line that cannot be written, at once or after half of it: the record
    # is as it was, the block is put back, and the run ends before the next
    # target.
    *[Case(f"record_that_cannot_be_written_{fault.replace('-', '_')}",
           files={**patch(), "1.bin": File(b"WXYZ", mode=0o444), "2.bin": b"WXYZ", "changes.log": b"old\n"},
           env={**LOG, "VPATCHER_FAULTS": fault}, binary="vpatcher_faulty", stdin="y\nb\nb\n",
           expect=[opening(), hit(ALPHA, "1.bin", 0), inserting(BETA, "1.bin"), unrecorded("changes.log")],
           exit=2, only="posix")
      for fault in ("log-write", "log-short")],
    # The same on every system, Windows included: a record that ends without
    # an end of line is cut back to exactly that.
    Case("record_cut_back_after_half_a_line",
         files={**patch(), "1.bin": b"WXYZ", "changes.log": b"old"},
         env={**LOG, "VPATCHER_FAULTS": "log-short"}, binary="vpatcher_faulty", stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, "1.bin", 0), inserting(BETA, "1.bin"), unrecorded("changes.log")], exit=2),
    # A full file system: the short append is cut back (no half line for the
    # next run to glue to), the block is put back.
    Case("record_on_a_full_file_system",
         files={**patch(), "1.bin": b"WXYZ", "2.bin": b"WXYZ", "changes.before": EARLIER, "full": Dir()},
         env={"VPATCHER_LOG": "full/changes.log"}, stdin="y\nb\nb\n", launcher=["sh", "-c", FULL, "sh"],
         expect=[opening(), hit(ALPHA, "1.bin", 0), inserting(BETA, "1.bin"), unrecorded("full/changes.log")],
         after={"changes.after": EARLIER}, exit=2, only="posix", skip=full_fs_skip()),
    Case("line_synced_before_patch_succeeded",
         # The leak checker of a sanitizer build cannot run under ptrace.
         files={**patch(), "1.bin": b"WXYZ"}, env={**LOG, "ASAN_OPTIONS": "detect_leaks=0:abort_on_error=1"},
         stdin="y\nb\n", launcher=["strace", "-o", "trace", "-e", "trace=write,fsync"],
         expect=[opening(), hit(ALPHA, "1.bin", 0), installed(BETA, "1.bin")],
         after={"1.bin": b"ABCD", "trace": SYNCED_IN_ORDER,
                "changes.log": record(line("1.bin", 0, A, B, b"WXYZ", b"ABCD"))},
         only="posix", skip=strace_skip()),
    # The reader of standard output goes away after "Inserting": the line is
    # in the record all the same, since it is written before "Patch
    # succeeded", the write that meets the closed pipe (SIGPIPE, 128 + 13).
    Case("record_kept_when_the_reader_goes_away",
         files={**patch(), "1.bin": b"WXYZ"}, env={**LOG, "VPATCHER_FAULTS": "slow-write"},
         binary="vpatcher_faulty", stdin="y\nb\n", launcher=READER_GONE, expect=[],
         after={"1.bin": b"ABCD", "status": b"141\n",
                "changes.log": record(line("1.bin", 0, A, B, b"WXYZ", b"ABCD"))},
         only="posix"),
]
