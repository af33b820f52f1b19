"""The target under hostile conditions while a block is installed: files
swapped or changed while the menu waits, permission bits beyond the owner's
write bit, writes cut short by the file size limit or a failing device,
signals of every kind during the write, a standard output nobody reads, and
the flush before "Patch succeeded". Each case expects the block whole or
untouched, and every file's bytes and permission bits as stated."""

import os
import random
import signal
import sys
import time

from harness import Case, Do, File, Matching, Send, Symlink, Wait, err, out
from texts import ALPHA, BETA, changed, hit, inserting, installed, opening, patch, write_failed

AS_ROOT = hasattr(os, "geteuid") and os.geteuid() == 0
MENU_SHOWN = Wait("x: Do nothing\n")

# --------------------------------------------------------------------------
# A launcher that sets the stage and then runs the binary.

# Runs the command with its standard output on a pipe of its own, passes
# that output on up to a marker, then fills the pipe and stops reading it:
# the program's next write to standard output blocks. Once it does, the
# launcher sends the signal and waits for the program to end; it ends the
# same way itself, or, when the program hangs, says so and exits with 99.
STALLED = r"""
import os, signal, sys, time
marker, number, command = sys.argv[1].encode("latin-1"), int(sys.argv[2]), sys.argv[3:]
read_end, write_end = os.pipe()
child = os.fork()
if child == 0:
    os.dup2(write_end, 1)
    os.close(read_end)
    os.close(write_end)
    for n in (signal.SIGPIPE, signal.SIGXFSZ):
        signal.signal(n, signal.SIG_DFL)
    os.execv(command[0], command)
seen = b""
while marker not in seen:
    chunk = os.read(read_end, 65536)
    if not chunk:
        break
    seen += chunk
# A description of the pipe's own: the program's stays blocking.
filler = os.open(f"/proc/self/fd/{write_end}", os.O_WRONLY | os.O_NONBLOCK)
for size in (4096, 1):
    try:
        while True:
            os.write(filler, b"\0" * size)
    except BlockingIOError:
        pass
os.write(1, seen)

def blocked_in_write():
    try:
        with open(f"/proc/{child}/wchan") as wchan:
            return "pipe_write" in wchan.read()
    except OSError:
        return False

deadline = time.monotonic() + 10
while not blocked_in_write() and time.monotonic() < deadline:
    time.sleep(0.02)
os.kill(child, number)
deadline = time.monotonic() + 5
while time.monotonic() < deadline:
    pid, status = os.waitpid(child, os.WNOHANG)
    if pid:
        if os.WIFSIGNALED(status):
            signal.signal(os.WTERMSIG(status), signal.SIG_DFL)
            os.kill(os.getpid(), os.WTERMSIG(status))
        sys.exit(os.WEXITSTATUS(status))
    time.sleep(0.02)
sys.stderr.write(f"still running 5 s after signal {number}: it hangs in a write\n")
os.kill(child, signal.SIGKILL)
sys.exit(99)
"""


def stalled(number, marker="x: Do nothing\n"):
    return [sys.executable, "-S", "-c", STALLED, marker, str(number)]


# --------------------------------------------------------------------------
# Files swapped or changed while the menu waits: refused with nothing about
# any file changed, permission bits included. The standard patch finds
# variant a (WXYZ) at offset 2 of t.bin; b is chosen.

TARGET = b"..WXYZ.."
OUTSIDE = "elsewhere/x.bin"  # not matched by DEST_MASK *.bin


def to_symlink(context):
    """t.bin becomes a link to a read-only file elsewhere with the same bytes."""
    os.remove(context.path("t.bin"))
    os.symlink(OUTSIDE, context.path("t.bin"))


def to_copy(context):
    """t.bin becomes another file with the same bytes."""
    context.path("t.bin.new").write_bytes(TARGET)
    os.chmod(context.path("t.bin.new"), 0o644)
    os.replace(context.path("t.bin.new"), context.path("t.bin"))


def block_changed_in_place(context):
    """The read-only t.bin gets another block, and its mode back."""
    path = context.path("t.bin")
    os.chmod(path, 0o644)
    with open(path, "r+b") as handle:
        handle.seek(2)
        handle.write(b"WXYQ")
    os.chmod(path, 0o444)


def refused(name, action, after, target_mode=0o644, only=None):
    return Case(name, files={**patch(), "t.bin": File(TARGET, target_mode), OUTSIDE: File(TARGET, 0o444)},
                dialogue=[Send("y\n"), MENU_SHOWN, Do(action), Send("b\n")],
                expect=[opening(), hit(ALPHA, "t.bin", 2), changed("t.bin")], after=after, exit=2, only=only)


SWAP_CASES = [
    refused("symlink_swapped_in_while_menu_waits", to_symlink, {"t.bin": Symlink(OUTSIDE)}, only="posix"),
    refused("other_file_with_same_bytes_swapped_in", to_copy, {}),
    refused("read_only_target_changed_while_menu_waits_stays_read_only", block_changed_in_place,
            {"t.bin": File(b"..WXYQ..", 0o444)}, target_mode=0o444),
    # A link that was there at the scan is followed: the file it leads to
    # is the one analysed and patched, the link stays a link.
    Case("symlink_target_followed", files={**patch(), "t.bin": Symlink(OUTSIDE), OUTSIDE: File(TARGET, 0o444)},
         stdin="y\nb\n", expect=[opening(), hit(ALPHA, "t.bin", 2), installed(BETA, "t.bin")],
         after={OUTSIDE: File(b"..ABCD..", 0o644)}, only="posix"),
]


# --------------------------------------------------------------------------
# Only the owner's write bit is added: setuid, setgid and sticky stay. A
# write by anyone but root makes the kernel drop setuid, and setgid on a
# group-executable file, whatever the program does.

def special_bits_kept(mode):
    after = mode | 0o200
    if not AS_ROOT:
        after &= ~0o6000
    return Case(f"mode_{mode:04o}_gets_owner_write_only", files={**patch(), "t.bin": File(TARGET, mode)},
                stdin="y\nb\n", expect=[opening(), hit(ALPHA, "t.bin", 2), installed(BETA, "t.bin")],
                after={"t.bin": File(b"..ABCD..", after)}, only="posix")


MODE_CASES = [special_bits_kept(mode) for mode in (0o4555, 0o2555, 0o1555, 0o7555)]

# --------------------------------------------------------------------------
# Writes that fail half-way, and the flush. The fixture: a 16-byte block
# with two variable positions at offset 4090 of an 8000-byte target, so
# that the block straddles offset 4096.

LONG_A = b"ALPHA-block-0123"
LONG_B = b"BETA--block-4567"
LONG_MASK = bytes(5) + b"\x01\x01" + bytes(9)
OFFSET = 4090
rng = random.Random(4090)
BIG = bytearray(rng.randbytes(8000))
BIG[OFFSET:OFFSET + 16] = LONG_A[:5] + b"??" + LONG_A[7:]
BIG = bytes(BIG)
BIG_PATCHED = BIG[:OFFSET] + LONG_B[:5] + b"??" + LONG_B[7:] + BIG[OFFSET + 16:]
BIG_HIT = hit(ALPHA, "t.bin", OFFSET, marks=3)


def long_files(mode=0o644):
    return {**patch(((ALPHA, LONG_A), (BETA, LONG_B)), mask=LONG_MASK), "t.bin": File(BIG, mode)}


def write_fails(name, **case):
    """The write of the block fails part-way: the bytes it did change get
    their old values back, and the failure is reported."""
    return Case(name, files=long_files(), stdin="y\nb\n",
                expect=[opening(), BIG_HIT, inserting(BETA, "t.bin"), write_failed("t.bin")], exit=2, **case)


def faulty(faults):
    return {"binary": "vpatcher_faulty", "env": {"VPATCHER_FAULTS": faults}}


WRITE_CASES = [
    # A real short write: beyond the file size limit of 4096 bytes the
    # write fails (no SIGXFSZ ends the run), after its first 6 bytes.
    write_fails("short_write_at_the_file_size_limit", limits={"FSIZE": 4096}, only="posix"),
    # The same through the test build: half the block written, then a failure.
    write_fails("short_write_injected", **faulty("short-write")),
    # No storage for the block: nothing is written.
    write_fails("no_space_for_the_block", **faulty("reserve")),
    # Refused after the permissions were changed: they are put back.
    *[Case(f"{label}_read_only_target_stays_read_only", files=long_files(0o444), stdin="y\nb\n",
           expect=[opening(), BIG_HIT, changed("t.bin")], exit=2, **faulty(faults))
      for label, faults in (("other_file_on_read_write_open", "rw-identity"), ("read_back_fails", "rw-read"))],
    # The target is locked and its rollback record stored before
    # "Inserting"; the block is written, flushed and the file closed, and
    # the rollback record removed, in this order, before "Patch succeeded".
    Case("flushed_and_closed_before_success", files=long_files(), stdin="y\nb\n",
         expect=[opening(), BIG_HIT, err("trace: lock\ntrace: rollback stored\n"), inserting(BETA, "t.bin"),
                 err("trace: write\ntrace: sync\ntrace: close\ntrace: rollback removed\n"),
                 out("Patch succeeded\n")],
         after={"t.bin": BIG_PATCHED}, **faulty("trace")),
]

# --------------------------------------------------------------------------
# Signals. Any signal that would end the process and arrives while the block
# is written (the test build writes it in two halves a second apart) waits
# until the block is whole, flushed and closed, then ends the run before
# "Patch succeeded". No core file is left: core dumps are off.


def during_the_write(number):
    def send(context):
        time.sleep(0.3)  # inside the pause between the two halves
        os.kill(context.pid, number)
    return Case(f"{signal.Signals(number).name.lower()}_during_the_write", files=long_files(),
                dialogue=[Send("y\n"), MENU_SHOWN, Send("b\n"), Wait("Inserting "), Do(send)],
                expect=[opening(), BIG_HIT, inserting(BETA, "t.bin")], after={"t.bin": BIG_PATCHED},
                exit=-number, limits={"CORE": 0}, only="posix", **faulty("slow-write"),
                not_emulated="qemu-user maps real-time signals to others of its own: SIGRTMIN sent to it ends it at once"
                if number == signal.SIGRTMIN else None)


HELD = [signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2, signal.SIGPIPE, signal.SIGALRM, signal.SIGVTALRM,
        signal.SIGPROF, signal.SIGXCPU, getattr(signal, "SIGIO", signal.SIGUSR1), signal.SIGRTMIN]

SIGNAL_CASES = [during_the_write(number) for number in dict.fromkeys(HELD)] + [
    # Standard output on a pipe nobody reads: the program blocks writing
    # "Inserting ..." and a signal still ends it, with nothing written. The
    # rollback record, stored before the read-only target was made
    # writable, stays: the next run puts the permission bits back.
    Case(f"{signal.Signals(number).name.lower()}_ends_a_run_blocked_on_standard_output", files=long_files(0o444),
         dialogue=[Send("y\n"), MENU_SHOWN, Send("b\n")], expect=[opening(), BIG_HIT], exit=-number,
         after={"t.bin": File(BIG, 0o644),
                "t.bin.vpatcher-rollback": Matching(rb"vpatcher rollback 1\n.*mode 444\n.*")},
         launcher=stalled(number), only="posix", timeout=30)
    for number in (signal.SIGINT, signal.SIGTERM)
]

CASES = SWAP_CASES + MODE_CASES + WRITE_CASES + SIGNAL_CASES
