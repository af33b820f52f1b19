"""Reads that fail and memory that runs out. A failed read of a target, a
template or the mask is not a miss, a short file or a short mask: the run
stops with "Unable to read file ", exit code 2. An allocation that fails
after the confirmation stops it with "ERROR: Out of memory error", exit
code 11, never an abort. Targets patched before keep their new bytes; later
ones are not touched."""

import errno

from harness import Case
from texts import (ALPHA, BETA, analysing, hit, installed, marks_for, opening, out, out_of_memory, patch,
                   read_failed)

MEM = "/proc/self/mem"  # a regular file whose first page fails with EIO


def _mem_read_fails() -> bool:
    try:
        with open(MEM, "rb", buffering=0) as memory:
            memory.read(1)
    except OSError as error:
        return error.errno == errno.EIO
    return False


NO_EIO = None if _mem_read_fails() else "no " + MEM + " whose read fails with EIO here"


def real_eio(name, tail, **entries):
    """A real I/O error from a file that the patch names: no mark, no menu."""
    return Case(name, files={**patch(**entries), "t.bin": b"..WXYZ.."}, stdin="y\nb\n",
                expect=[opening(), tail, read_failed(MEM)], exit=2, only="posix", skip=NO_EIO)


def fault(name, faults, tail, exit, after=None):
    """Targets 1.bin (variant a at 2), 2.bin (a block behind 64 KiB) and 3.bin:
    variant b is chosen for 1.bin; the fault stops the run at 2.bin."""
    files = {**patch(), "1.bin": b"..WXYZ..", "2.bin": b"." * 80000 + b"WXYZ", "3.bin": b"..WXYZ.."}
    return Case(name, binary="vpatcher_faulty", env={"VPATCHER_FAULTS": faults}, files=files, stdin="y\nb\nb\nb\n",
                expect=[opening(), tail], exit=exit, after=after or {})


# Ten variants of the longest block: the patch set's 0.4 MB fit under a data
# limit of 1 MiB, the scan's tables for them do not.
LONGEST = 32767
TEN = tuple((f"Variant {n}", bytes([65 + n]) * (LONGEST - 1) + b"!") for n in range(10))

CASES = [
    # A real EIO where the system gives one: as the target, nothing is found
    # before the failure, so the run does not say "Template not found".
    real_eio("target_read_fails", analysing(MEM, 0), DEST_MASK=MEM),
    # As a template or the mask: the failure is not a length mismatch or a
    # short mask; no target is analysed.
    real_eio("template_read_fails", [], FILE1=MEM),
    real_eio("mask_read_fails", [], RFILE=MEM),
    # The injected failure behind 64 KiB: 1.bin is patched, 2.bin stops the
    # run after the windows of its first 60 KiB, 3.bin is never analysed.
    fault("target_read_fails_behind_64_kib", "input-read",
          [hit(ALPHA, "1.bin", 2), installed(BETA, "1.bin"), analysing("2.bin", marks_for(15360)),
           read_failed("2.bin")],
          2, after={"1.bin": b"..ABCD.."}),
    # The scan's buffers cannot be had: the first scan stops the run before
    # its first mark, and nothing is written.
    fault("scan_allocation_fails", "alloc", [out("\nAnalysing 1.bin\n"), out_of_memory()], 11),
    # A real memory limit (not under the address sanitizer, whose shadow
    # memory cannot start under one).
    Case("scan_out_of_memory_under_a_data_limit",
         files={**patch(TEN), "t.bin": bytes(100_000)}, stdin="y\n", limits={"DATA": 1 << 20},
         expect=[opening(), out("\nAnalysing t.bin\n"), out_of_memory()], exit=11, only="posix"),
]
