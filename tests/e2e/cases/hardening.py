"""Bad input and faults: patch files that are garbage or at their limits,
names that point at directories, FIFOs and devices, targets that are tiny,
vanish or change, platform failures while a block is written, and interrupts
in the middle of a write. Every case expects a clear message and exit code,
and every file of the folder unchanged or exactly as written."""

import os
import random
import signal
import time

from harness import GONE, Case, Dir, Do, Fifo, File, Send, Wait
from texts import (ALPHA, BETA, analysing, attribute_failed, banner, cannot_open, changed, complete, hit,
                   ini_not_found, inserting, installed, length_mismatch, marks_for, no_files, not_found, opening,
                   parse_error, patch, read_failed, write_failed)

MENU_SHOWN = Wait("x: Do nothing\n")
TARGET = b"..WXYZ.."  # variant a (WXYZ) at offset 2 of t.bin


def standard(**options):
    """The standard patch and the target t.bin."""
    return {**patch(**options), "t.bin": TARGET}


def answered_x(name, files, **case):
    """A run that finds variant a in t.bin at offset 2 and answers "x"."""
    return Case(name, files=files, stdin="y\nx\n", expect=[opening(), hit(ALPHA, "t.bin", 2)], **case)


def stops(name, files, tail, exit, **case):
    """A run that ends after the opening dialogue with tail, changing nothing."""
    return Case(name, files=files, stdin="y\nb\n", expect=[opening(), tail], exit=exit, **case)


# --------------------------------------------------------------------------
# Patch INI files that are garbage, huge or at their limits.

def with_ini(files, ini):
    return {**files, "patch.ini": ini}


STANDARD_INI = patch()["patch.ini"]
# Bytes of every value but "[" and the end-of-file byte 26, lines included:
# none of it can start an entry, so the entries behind it are read as usual.
rng = random.Random(6)
GARBAGE = bytes(b for b in rng.randbytes(200000) if b not in (ord("["), 26)).decode("latin-1") + "\n"
NOISE = rng.randbytes(65536).decode("latin-1")
# An entry of exactly 2560 characters, "[" and "]" included, and one of 2561.
RFILE_AT_LIMIT = "." + "/" * (2560 - len("[RFILE=") - len("]") - len("./m.msk")) + "/m.msk"
assert len("[RFILE=" + RFILE_AT_LIMIT + "]") == 2560
RFILE_OVER_LIMIT = "/" + RFILE_AT_LIMIT
LAST_OF_MANY = "Alpha build 99999"

INI_CASES = [
    # NUL bytes in comments are skipped with their line; a NUL in a value
    # ends the value; a NUL inside a key makes the entry void.
    answered_x("ini_nul_bytes_in_comments_and_values",
               with_ini(standard(), "\0\0 comment\0 with NULs\n\0[NR_FILES=7]\n"
                        + patch(title="Demo patch 1.2\0 after the NUL")["patch.ini"])),
    stops("ini_nul_byte_in_a_key", with_ini(standard(), STANDARD_INI.replace("[NR_FILES=", "[NR_\0FILES=")),
          parse_error("NR_FILES"), 9),
    # Random bytes hold no entry at all: the first key fetched is missing.
    Case("ini_binary_garbage", files=with_ini(standard(), NOISE), stdin="y\n",
         expect=[opening(title=""), parse_error("NR_FILES")], exit=9),
    # Garbage lines before the entries are passed over.
    answered_x("ini_garbage_lines_before_the_entries", with_ini(standard(), GARBAGE + STANDARD_INI)),
    # A 10 MB comment line before the entries, and a 10 MB entry after them
    # that runs over the entry limit and so is void: DESIG0 keeps its value.
    answered_x("ini_ten_megabyte_lines",
               with_ini(standard(), "#" * 10_000_000 + "\n" + STANDARD_INI + "[DESIG0=" + "z" * 10_000_000 + "]\n")),
    # 100 000 entries of one key: the last one decides.
    Case("ini_hundred_thousand_entries",
         files=with_ini(standard(), STANDARD_INI + "".join(f"[DESIG0=Alpha build {n}]\n" for n in range(100000))),
         stdin="y\nx\n", expect=[opening(), hit(LAST_OF_MANY, "t.bin", 2, designations=(LAST_OF_MANY, BETA))]),
    # An entry of exactly 2560 characters is read; one character more and
    # it is void, so the mask file's name is missing.
    # A patch file name that is a directory, a FIFO or a device is not
    # found as a patch file: no hang, no endless read.
    *[Case(f"ini_is_{label}", files={**standard(), "patch.ini": kind} if kind else standard(), args=(name,),
           expect=[banner(), ini_not_found(name)], exit=5, timeout=20, only="posix")
      for label, name, kind in (("a_directory", "patch.ini", Dir()), ("a_fifo", "patch.ini", Fifo()),
                                ("dev_zero", "/dev/zero", None))],
    answered_x("ini_entry_at_the_limit", standard(RFILE=RFILE_AT_LIMIT), only="posix"),
    stops("ini_entry_over_the_limit", standard(RFILE=RFILE_OVER_LIMIT), parse_error("RFILE"), 9, only="posix"),
]

# --------------------------------------------------------------------------
# Template and mask files, and the bounds of NR_FILES and LENGTH.

TEN = tuple((f"Variant {n}", bytes([65 + n]) * 4) for n in range(10))
BIG = 32767
rng = random.Random(32767)
BIG_A, BIG_B = rng.randbytes(BIG), rng.randbytes(BIG)
BIG_TARGET = b"\xff" * 100 + BIG_A + b"\xee" * 50


def bad_template(name, n, data):
    files = standard()
    files[f"t{n}.tpl"] = data
    return stops(name, files, length_mismatch(f"t{n}.tpl", 4), 2)


def bad_name(name, key, kind, shown, **case):
    """FILE0 or RFILE names something that is no regular file."""
    files = {**standard(**{key: shown}), **({shown: kind} if kind is not None else {})}
    return stops(name, files, cannot_open(shown), 2, timeout=20, **case)


FILE_CASES = [
    bad_template("template_empty", 0, b""),
    bad_template("template_one_byte_short", 0, b"WXY"),
    bad_template("template_one_byte_long", 1, b"ABCDE"),
    stops("mask_missing", {**patch(mask=False), "t.bin": TARGET}, cannot_open("m.msk"), 2),
    # Names of a directory, a FIFO and a device are refused at once: no
    # hang on the FIFO, no endless read of /dev/zero.
    bad_name("template_is_a_directory", "FILE0", Dir(), "tdir"),
    bad_name("template_is_a_fifo", "FILE0", Fifo(), "t.fifo", only="posix"),
    bad_name("template_is_dev_zero", "FILE0", None, "/dev/zero", only="posix"),
    bad_name("mask_is_a_directory", "RFILE", Dir(), "mdir"),
    bad_name("mask_is_a_fifo", "RFILE", Fifo(), "m.fifo", only="posix"),
    bad_name("mask_is_dev_zero", "RFILE", None, "/dev/zero", only="posix"),

    # NR_FILES: 0 tries no template; 10 offers ten variants; 11 and
    # negative numbers (also as the low 16 bits of a larger one) are refused.
    Case("nr_files_zero", files=standard(NR_FILES=0), stdin="y\n",
         expect=[opening(), analysing("t.bin"), not_found("t.bin")]),
    Case("nr_files_ten", files={**patch(TEN), "t.bin": b".JJJJ."}, stdin="y\na\n",
         expect=[opening(), hit("Variant 9", "t.bin", 1, designations=[d for d, _ in TEN]),
                 installed("Variant 0", "t.bin")],
         after={"t.bin": b".AAAA."}),
    *[stops(f"nr_files_{label}", standard(NR_FILES=value), parse_error("NR_FILES"), 9)
      for label, value in (("eleven", 11), ("minus_one", -1), ("65535", 65535))],
    # LENGTH: 1 and 32767 work; 0, 32768 (negative as 16 bits) and -1 are
    # refused.
    Case("length_one", files={**patch(((ALPHA, b"W"), (BETA, b"A"))), "t.bin": b"..W.."}, stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, "t.bin", 2), installed(BETA, "t.bin")], after={"t.bin": b"..A.."}),
    Case("length_32767", files={**patch(((ALPHA, BIG_A), (BETA, BIG_B))), "t.bin": BIG_TARGET}, stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, "t.bin", 100), installed(BETA, "t.bin")],
         after={"t.bin": b"\xff" * 100 + BIG_B + b"\xee" * 50}),
    *[stops(f"length_{label}", standard(LENGTH=value), parse_error("LENGTH"), 9)
      for label, value in (("zero", 0), ("32768", 32768), ("minus_one", -1))],
]

# --------------------------------------------------------------------------
# DEST_MASK and the targets it finds.


def mask_case(name, dest, extra, **case):
    """DEST_MASK matches no ordinary file: the hint, exit 0, nothing read."""
    return Case(name, files={**patch(dest=dest), "t.bin": TARGET, **extra}, stdin="y\n",
                expect=[opening(), no_files(dest)], timeout=20, **case)


def remove(name):
    return Do(lambda context: os.remove(context.path(name)))


def write_file(name, data):
    """Puts a new file in the place of name (another inode)."""
    def action(context):
        context.path(name + ".new").write_bytes(data)
        os.replace(context.path(name + ".new"), context.path(name))
    return Do(action)


TARGET_CASES = [
    mask_case("dest_mask_is_a_directory", "sub", {"sub": Dir(), "sub/t.bin": TARGET}),
    mask_case("dest_mask_ends_in_a_separator", "sub/", {"sub": Dir(), "sub/t.bin": TARGET}),
    mask_case("dest_mask_is_a_fifo", "p.bin", {"p.bin": Fifo()}, only="posix"),
    mask_case("dest_mask_is_a_device", "/dev/zero", {}, only="posix"),
    mask_case("dest_mask_wildcard_in_a_directory", "s*/t.bin", {"sub": Dir(), "sub/t.bin": TARGET}),
    mask_case("dest_mask_missing_directory", "nowhere/*.bin", {}),
    # Among a directory, a FIFO and a file that all match, only the file is
    # a target.
    answered_x("dest_mask_skips_directory_and_fifo",
               {**standard(), "a.bin": Dir(), "b.bin": Fifo(), "a.bin/t.bin": TARGET}, only="posix"),
    # An exactly-L target holding variant a is patched; an empty one and a
    # one-byte one are searched but yield nothing, although the window still
    # holds the block just written (that stale match fails verification);
    # and an exactly-L target without a template yields nothing.
    Case("targets_empty_one_byte_and_exactly_one_block",
         files={**patch(multi="YES"), "a.bin": b"WXYZ", "b.bin": b"", "c.bin": b"W", "d.bin": b"ABCE"},
         stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, "a.bin", 0), installed(BETA, "a.bin"), analysing("a.bin"),
                 complete("a.bin"), analysing("b.bin"), not_found("b.bin"), analysing("c.bin"),
                 not_found("c.bin"), analysing("d.bin"), not_found("d.bin")],
         after={"a.bin": b"ABCD"}),
    # The second target found by the directory search is gone by the time
    # its turn comes.
    Case("target_removed_after_the_directory_search",
         files={**patch(), "a.bin": b"WXYZ", "b.bin": b"ABCD"},
         dialogue=[Send("y\n"), MENU_SHOWN, remove("b.bin"), Send("x\n")],
         expect=[opening(), hit(ALPHA, "a.bin", 0), cannot_open("b.bin")], after={"b.bin": GONE}, exit=2),
    # The target itself vanishes while its menu waits.
    Case("target_removed_while_its_menu_waits", files=standard(),
         dialogue=[Send("y\n"), MENU_SHOWN, remove("t.bin"), Send("b\n")],
         expect=[opening(), hit(ALPHA, "t.bin", 2), attribute_failed("t.bin")], after={"t.bin": GONE}, exit=2,
         only="posix"),
]

# --------------------------------------------------------------------------
# Faults while a block is written, targets changed while the menu waits,
# and interrupts. The fixture: a 16-byte block with two variable positions
# at offset 1234 of a 3000-byte target 1.bin, and a second target 2.bin that
# a run stopped at 1.bin must never reach.

LONG_A = b"ALPHA-block-0123"
LONG_B = b"BETA--block-4567"
LONG_MASK = bytes(16)[:5] + b"\x01\x01" + bytes(9)
LONG_VARIANTS = ((ALPHA, LONG_A), (BETA, LONG_B))
OFFSET = 1234
rng = random.Random(1234)
FIRST = bytearray(rng.randbytes(3000))
FIRST[OFFSET:OFFSET + 16] = LONG_A[:5] + b"??" + LONG_A[7:]  # the target's own bytes at 5 and 6
FIRST = bytes(FIRST)
SECOND = b"\0" * 40 + LONG_A + b"\0" * 40


def masked_install(target, offset, template, mask):
    block = bytes(t if m == 0 else b for t, b, m in zip(template, target[offset:offset + 16], mask))
    return target[:offset] + block + target[offset + 16:]


FIRST_PATCHED = masked_install(FIRST, OFFSET, LONG_B, LONG_MASK)
assert FIRST_PATCHED != FIRST and FIRST_PATCHED[OFFSET + 5:OFFSET + 7] == b"??"


def long_files():
    return {**patch(LONG_VARIANTS, mask=LONG_MASK, multi="YES"), "1.bin": FIRST, "2.bin": SECOND}


FIRST_HIT = hit(ALPHA, "1.bin", OFFSET)


def fault(name, faults, tail, first_after=FIRST):
    """Variant b chosen for 1.bin; the fault stops the run there."""
    return Case(name, binary="vpatcher_faulty", env={"VPATCHER_FAULTS": faults}, files=long_files(),
                stdin="y\nb\nb\n", expect=[opening(), FIRST_HIT, tail], after={"1.bin": first_after}, exit=2)


def while_menu_waits(name, action, after):
    return Case(name, files=long_files(), dialogue=[Send("y\n"), MENU_SHOWN, action, Send("b\n")],
                expect=[opening(), FIRST_HIT, changed("1.bin")], after={"1.bin": after}, exit=2)


def interrupt_case(name, number):
    """The signal arrives while the block is written in two halves a second
    apart: the block is finished and flushed, and the signal ends the run as
    soon as the file is closed, before "Patch succeeded" and before 2.bin is
    analysed."""
    def interrupt(context):
        time.sleep(0.3)  # inside the pause between the two halves
        os.kill(context.pid, number)
    return Case(name, binary="vpatcher_faulty", env={"VPATCHER_FAULTS": "slow-write"}, files=long_files(),
                dialogue=[Send("y\n"), MENU_SHOWN, Send("b\n"), Wait("Inserting "), Do(interrupt)],
                expect=[opening(), FIRST_HIT, inserting(BETA, "1.bin")], after={"1.bin": FIRST_PATCHED},
                exit=-number, only="posix")


BIG_SCAN = bytearray(200_000)
BIG_SCAN[1000:1004] = b"WXYZ"
BIG_SCAN[150_000:150_004] = b"WXYZ"

FAULT_CASES = [
    # A read failure in the middle of a scan is not the end of the file: the
    # instance at 1000 is found, the one at 150000 lies behind the failure at
    # 64 KiB, and the second scan stops the run there instead of "Patching
    # complete". It searched its first 61440 bytes from 1004 (15360 windows).
    Case("scan_read_fails_mid_file", binary="vpatcher_faulty", env={"VPATCHER_FAULTS": "input-read"},
         files={**patch(multi="YES"), "t.bin": bytes(BIG_SCAN)}, stdin="y\nx\n",
         expect=[opening(), hit(ALPHA, "t.bin", 1000, marks=marks_for(251)),
                 analysing("t.bin", marks_for(15360)), read_failed("t.bin")], exit=2),
    # A failed write, fsync or close is reported, never "Patch succeeded",
    # and the run stops before 2.bin. After a failed fsync or close the
    # bytes did reach the file, unconfirmed: the old ones go back.
    fault("write_fails", "write", [inserting(BETA, "1.bin"), write_failed("1.bin")]),
    fault("fsync_fails", "sync", [inserting(BETA, "1.bin"), write_failed("1.bin")]),
    fault("close_fails", "close", [inserting(BETA, "1.bin"), write_failed("1.bin")]),
    # A target that changed while the menu waited is not written.
    while_menu_waits("target_emptied_while_menu_waits", Do(lambda c: os.truncate(c.path("1.bin"), 0)), b""),
    while_menu_waits("target_cut_inside_the_block_while_menu_waits",
                     Do(lambda c: os.truncate(c.path("1.bin"), OFFSET + 15)), FIRST[:OFFSET + 15]),
    while_menu_waits("target_replaced_while_menu_waits", write_file("1.bin", FIRST[:OFFSET] + LONG_B + FIRST[OFFSET + 16:]),
                     FIRST[:OFFSET] + LONG_B + FIRST[OFFSET + 16:]),
    # Interrupts during the write leave the block whole.
    interrupt_case("sigint_during_the_write", signal.SIGINT),
    interrupt_case("sigterm_during_the_write", signal.SIGTERM),
    interrupt_case("sighup_during_the_write", signal.SIGHUP),
    # An interrupt while the menu waits ends the run with nothing written.
    Case("sigint_at_the_menu", files=long_files(),
         dialogue=[Send("y\n"), MENU_SHOWN, Do(lambda c: os.kill(c.pid, signal.SIGINT))],
         expect=[opening(), FIRST_HIT], exit=-signal.SIGINT, only="posix"),
]

CASES = INI_CASES + FILE_CASES + TARGET_CASES + FAULT_CASES
