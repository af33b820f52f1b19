"""Failures of the platform while a block is installed, made to happen by the
test build of the program (VPATCHER_FAULTS names the operations that fail)."""

import os

from harness import Case, File
from texts import (ALPHA, BETA, analysing, attribute_failed, cannot_open, changed, hit, inserting, installed,
                   marks_for, not_found, opening, patch, read_failed, write_failed)

AS_ROOT = hasattr(os, "geteuid") and os.geteuid() == 0


def fault_case(name, faults, expect_tail, after=b"..WXYZ..", exit=2, mode=0o644, after_mode=None, only=None):
    """Variant a found at offset 2 of t.bin, variant b chosen."""
    return Case(name, binary="vpatcher_faulty", env={"VPATCHER_FAULTS": faults},
                files={**patch(), "t.bin": File(b"..WXYZ..", mode)}, stdin="y\nb\n",
                expect=[opening(), hit(ALPHA, "t.bin", 2), expect_tail],
                after={"t.bin": File(after, mode if after_mode is None else after_mode)}, exit=exit, only=only)


CASES = [
    # Every failure of the write path is reported, never "Patch succeeded".
    fault_case("write_fails", "write", [inserting(BETA, "t.bin"), write_failed("t.bin")]),
    # The bytes reached the file, but could not be made durable or closed:
    # the old ones go back, and so do the permission bits.
    *[fault_case(f"{fault}_fails{'_read_only' if mode == 0o444 else ''}", fault,
                 [inserting(BETA, "t.bin"), write_failed("t.bin")], mode=mode, only="posix" if mode == 0o444 else None)
      for fault in ("sync", "close") for mode in (0o644, 0o444)],
    fault_case("seek_fails", "seek", write_failed("t.bin")),
    # Reading the block back fails: it is treated as changed, nothing written.
    fault_case("read_back_fails", "rw-read", changed("t.bin")),
    fault_case("read_write_open_fails", "rw-open", cannot_open("t.bin", "output")),
    # The permissions were changed before the open failed: they go back.
    *[fault_case(f"{fault.replace('-', '_')}_fails_on_read_only_target", fault, tail, mode=0o444, only="posix")
      for fault, tail in (("rw-open", cannot_open("t.bin", "output")), ("seek", write_failed("t.bin")),
                          ("reserve", [inserting(BETA, "t.bin"), write_failed("t.bin")]),
                          ("write", [inserting(BETA, "t.bin"), write_failed("t.bin")]))],
    # The change of permissions fails, but the file is writable anyway.
    fault_case("attribute_change_fails_on_writable_file", "attr", installed(BETA, "t.bin"), after=b"..ABCD..",
               exit=0),
    # On a read-only file the failed change stops the run, unless the user
    # may write it regardless (as root may).
    fault_case("attribute_change_fails_on_read_only_file", "attr",
               installed(BETA, "t.bin") if AS_ROOT else attribute_failed("t.bin"),
               after=b"..ABCD.." if AS_ROOT else b"..WXYZ..", exit=0 if AS_ROOT else 2, mode=0o444, only="posix"),
    # Faults off the write path (the scan fails only beyond 64 KiB) and
    # unknown names change nothing.
    fault_case("faults_off_the_write_path", "input-read,bogus", installed(BETA, "t.bin"), after=b"..ABCD..", exit=0),
    # A read failure in the middle of a scan is not a miss: the block at
    # 80000 lies behind the failure at 64 KiB, so the run stops. The reads of
    # 4, 8, 16 and 32 KiB were searched (15360 windows); the one that failed
    # is not.
    Case("scan_read_fails", binary="vpatcher_faulty", env={"VPATCHER_FAULTS": "input-read"},
         files={**patch(), "t.bin": b"." * 80000 + b"WXYZ"}, stdin="y\nb\n",
         expect=[opening(), analysing("t.bin", marks_for(15360)), read_failed("t.bin")], exit=2),
]
