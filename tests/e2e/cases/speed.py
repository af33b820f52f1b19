"""Large targets and many instances. A large target is scanned through
windows of a mapping of it: blocks anywhere in it, the last bytes included,
are found at their offsets as by reads, and a target cut short under a
window (the test build cuts it once the scan has the first window) is a
failed read, "Unable to read file ", exit code 2, never a crash. Every
instance search reloads the templates and the mask with one open, one
status, one read and one close each, and writes the report and its menu in
one go."""

import shutil
import subprocess
import sys

from harness import Case, File, Sparse
from texts import (ALPHA, BETA, DESIGNATIONS, analysing, complete, hit, installed, marks_for, opening, patch,
                   read_failed)

LONG = 32767
BIG = 64 << 20


def search_marks(start: int, hit_at: int | None, size: int, length: int) -> int:
    """The marks of a search from start: up to the window of its hit, or over
    every window when it finds nothing."""
    if hit_at is not None:
        return marks_for(1 if hit_at == start else (hit_at - start - 1) // length + 1)
    positions = size - length + 1 - start
    return marks_for(max(1, -(-positions // length)))


# A target of 24 MiB in which MULTI_INST finds five blocks: near the start,
# around the places where windows of a few MiB end, and in its last bytes.
# The third is installed.
SIZE = 24 << 20
L16 = 16
WIDE = ((ALPHA, b"WXYZ" * 4), (BETA, b"ABCD" * 4))
BLOCKS = [(100, 0), ((3 << 20) + 7, 1), ((9 << 20) - 5, 0), ((17 << 20) - 1, 1), (SIZE - L16, 0)]
INSTALLED = 2


def _many_blocks():
    expect = [opening()]
    start = 0
    for number, (offset, variant) in enumerate(BLOCKS, 1):
        designation = WIDE[variant][0]
        expect.append(hit(designation, "big.bin", offset, number, marks=search_marks(start, offset, SIZE, L16)))
        if number - 1 == INSTALLED:
            expect.append(installed(BETA, "big.bin"))
        start = offset + L16
    expect += [analysing("big.bin", search_marks(start, None, SIZE, L16)), complete("big.bin")]
    chunks = {offset: WIDE[variant][1] for offset, variant in BLOCKS}
    after = dict(chunks)
    after[BLOCKS[INSTALLED][0]] = WIDE[1][1]
    answers = "".join("b\n" if n == INSTALLED else "x\n" for n in range(len(BLOCKS)))
    return Case("blocks_anywhere_in_a_large_target",
                files={**patch(WIDE, multi="YES"), "big.bin": Sparse(SIZE, chunks)},
                stdin="y\n" + answers, expect=expect, after={"big.bin": Sparse(SIZE, after)}, timeout=300)


# --------------------------------------------------------------------------
# The system calls of each instance search, as strace sees them: the
# launcher runs the program under it and writes what each file of the patch
# and the target went through, and whether each report went out in one
# write with its menu, to calls.txt.

TRACED = r"""
import os, re, subprocess, sys, tempfile
names = {"openat": "open", "open": "open", "newfstatat": "fstat", "fstat": "fstat", "fstat64": "fstat",
         "statx": "fstat", "read": "read", "pread64": "read", "close": "close", "fcntl": "fcntl",
         "fcntl64": "fcntl", "lseek": "seek"}
watched = sys.argv[1].split(",")
with tempfile.TemporaryDirectory() as folder:
    log = os.path.join(folder, "trace")
    # The leak checker cannot run under a tracer (the other cases run it).
    env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
    status = subprocess.call(["strace", "-f", "-qq", "-s", "65536", "-o", log, "--"] + sys.argv[2:], env=env)
    with open(log, encoding="latin-1") as trace:
        lines = [re.sub(r"^\d+\s+", "", line.rstrip("\n")) for line in trace]
open_files = {}   # descriptor -> [name, calls]
runs = {}         # name -> {"call sequence": times}
reports = together = 0
for line in lines:
    opened = re.match(r'open(?:at)?\((?:AT_FDCWD, )?"([^"]*)".*\) = (\d+)$', line)
    if opened and opened.group(1) in watched:
        open_files[opened.group(2)] = [opened.group(1), ["open"]]
        continue
    call = re.match(r"(\w+)\((\d+)[,)]", line)
    if not call:
        continue
    name, fd = call.groups()
    if fd == "1" and name == "write" and "was found inside" in line:
        reports += 1
        together += "x: Do nothing" in line
    if fd not in open_files:
        continue
    open_files[fd][1].append(names.get(name, name))
    if name == "close":
        file, calls = open_files.pop(fd)
        sequence = " ".join(calls)
        runs.setdefault(file, {})
        runs[file][sequence] = runs[file].get(sequence, 0) + 1
with open("calls.txt", "w") as summary:
    for file in watched:
        done = runs.get(file, {})
        summary.write(file + ": " + "; ".join(f"{n} x {s}" for s, n in done.items()) + "\n")
    summary.write(f"reports written with their menu: {together} of {reports}\n")
os.chmod("calls.txt", 0o644)
sys.exit(status if status >= 0 else 128 - status)
"""


def _strace_works() -> str | None:
    if not shutil.which("strace"):
        return "no strace here"
    try:
        done = subprocess.run(["strace", "-qq", "-o", "/dev/null", "--", "true"], capture_output=True, timeout=30)
    except (OSError, subprocess.SubprocessError):
        return "strace does not run here"
    return None if done.returncode == 0 else "strace cannot trace here"


def _traced(watched):
    return [sys.executable, "-S", "-c", TRACED, ",".join(watched)]


CASES = [
    Case("target_cut_short_under_its_mapping", binary="vpatcher_faulty", env={"VPATCHER_FAULTS": "shrink-mapped"},
         files={**patch(((ALPHA, b"W" * LONG), (BETA, b"A" * LONG))), "big.bin": Sparse(BIG, {})},
         stdin="y\n", expect=[opening(), analysing("big.bin", 1), read_failed("big.bin")], exit=2,
         after={"big.bin": Sparse(1 << 20, {})}, only="posix",
         not_emulated={"qemu-s390x-static": "qemu-s390x gives the handler of SIGBUS a wrong fault address"}),
    _many_blocks(),
    # Two instances and the search behind them that finds no more: three
    # loads of each patch file, one open, status, read and close each; the
    # target the same, with the verification's read after the scan's.
    Case("system_calls_of_each_instance_search",
         files={**patch(multi="YES"), "t.bin": b"..WXYZ..ABCD.."}, stdin="y\nx\nx\n",
         expect=[opening(), hit(ALPHA, "t.bin", 2), hit(BETA, "t.bin", 8, 2), analysing("t.bin"),
                 complete("t.bin")],
         after={"calls.txt": File("t0.tpl: 3 x open fstat read close\n"
                                  "t1.tpl: 3 x open fstat read close\n"
                                  "m.msk: 3 x open fstat read close\n"
                                  "t.bin: 2 x open fstat read read close; 1 x open fstat read close\n"
                                  "reports written with their menu: 2 of 2\n")},
         launcher=_traced(["t0.tpl", "t1.tpl", "m.msk", "t.bin"]), only="posix", skip=_strace_works()),
]
