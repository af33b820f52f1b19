"""Each installation a transaction: a target cut short between the checks and
the write, two runs at once, a lock held by another program, rollback records
beside the target and in the user's state folder, and the next run putting
back what an interrupted installation left. The kills and crashes themselves
are in crash_test.py."""

import os
import subprocess
import sys
import time

from harness import GONE, Case, Do, File, Matching, Send, Wait, err, out
from texts import ALPHA, BETA, changed, hit, inserting, installed, opening, patch

SUFFIX = ".vpatcher-rollback"
MENU_SHOWN = Wait("x: Do nothing\n")


def fnv1a(data: bytes) -> int:
    value = 14695981039346656037
    for byte in data:
        value = ((value ^ byte) * 1099511628211) % (1 << 64)
    return value


def rollback_text(identity, offset, size, mode, before, after, found=0, chosen=1) -> bytes:
    text = (f"vpatcher rollback 1\nidentity {identity[0]} {identity[1]}\noffset {offset}\nsize {size}\n"
            f"mode {mode:o}\nfound {found}\nchosen {chosen}\nbefore {before.hex()}\nafter {after.hex()}\n").encode()
    return text + f"checksum {fnv1a(text):016x}\n".encode()


def lay_rollback(target="t.bin", where=None, offset=2, before=b"WXYZ", after=b"ABCD", mode=0o444, size=None,
                 identity=None, damage=None):
    """A `first` step: the rollback record that an installation of BETA over
    the block at offset of target leaves when it is killed. where: the
    record's path (beside the target by default; "state" for the state
    folder); damage(text) -> text spoils it."""
    def action(context):
        path = context.path(target)
        info = os.stat(path)
        text = rollback_text(identity or (info.st_dev, info.st_ino), offset,
                             info.st_size if size is None else size, mode, before, after)
        if damage:
            text = damage(text)
        if where == "state":
            folder = os.path.join(context.env["XDG_STATE_HOME"], "vpatcher", "rollback")
            os.makedirs(folder, exist_ok=True)
            record = os.path.join(folder, f"{info.st_dev}-{info.st_ino}{SUFFIX}")
        else:
            record = str(context.path(where or target + SUFFIX))
        with open(record, "wb") as file:
            file.write(text)
        os.chmod(record, 0o644)
    return Do(action)


def restored(path):
    return out(f"Restored {path} after an interrupted installation\n")


def cannot_restore(path):
    return err(f"Unable to restore {path}: the block changed after an interrupted installation\n")


KEPT = Matching(rb"vpatcher rollback 1\n.*checksum [0-9a-f]{16}\n")


def recovery(name, block, expect, after, exit=0, stdin="y\nx\n", target_mode=0o644, state_files=0, **record):
    """t.bin holds block at offset 2 and a rollback record waits for it."""
    where = record.get("where")
    files = {**patch(), "t.bin": File(b".." + block + b"..", target_mode)}
    if where == "state":
        record_after = {}
    else:
        record_after = {record.get("where") or "t.bin" + SUFFIX: GONE if exit == 0 else KEPT}
    return Case(name, files=files, first=[lay_rollback(**record)], stdin=stdin, expect=[opening(), expect],
                after={**after, **record_after}, exit=exit, state_files=state_files, only="posix")


# Run by a Do step: a lock that another program holds on t.bin until the
# returned process is ended.
LOCK_HOLDER = r"""
import fcntl, sys, time
with open(sys.argv[1], "rb") as target:
    fcntl.flock(target, fcntl.LOCK_EX)
    print("locked", flush=True)
    sys.stdin.read()
"""


# The case runs twice at once (separate and merged streams): what one run
# starts is kept under its own scratch folder.
def hold_lock(context, holders):
    holder = subprocess.Popen([sys.executable, "-S", "-c", LOCK_HOLDER, str(context.path("t.bin"))],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    assert holder.stdout.readline() == b"locked\n", "the lock holder did not start"
    holders[context.scratch] = holder


def release_after_the_run(context, holders):
    """The lock goes only once the run has given up."""
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and not _ended(context.pid):
        time.sleep(0.05)
    release_lock(context, holders)


def release_lock(context, holders):
    holder = holders.pop(context.scratch)
    holder.stdin.close()
    holder.wait(10)


def lock_held_case():
    """Another program holds the lock past the run's patience (a second in
    the test build): nothing written, the read-only target stays so."""
    holders = {}

    return Case("lock_held_by_another_program", binary="vpatcher_faulty", env={"VPATCHER_FAULTS": "lock-wait"},
                files={**patch(), "t.bin": File(b"..WXYZ..", 0o444)},
                dialogue=[Send("y\n"), MENU_SHOWN, Do(lambda c: hold_lock(c, holders)), Send("b\n"),
                          Do(lambda c: release_after_the_run(c, holders))],
                expect=[opening(), hit(ALPHA, "t.bin", 2),
                        err("File t.bin is in use by another program; nothing written\n")],
                exit=2, only="posix")


def recovery_lock_held_case():
    """A rollback record waits, and another program holds the target's lock:
    the next run does not touch it either, and keeps the record."""
    holders = {}

    return Case("not_restored_while_another_program_holds_the_lock", binary="vpatcher_faulty",
                env={"VPATCHER_FAULTS": "lock-wait"}, files={**patch(), "t.bin": b"..ABCD.."},
                first=[lay_rollback(), Do(lambda c: hold_lock(c, holders))],
                dialogue=[Send("y\n"), Do(lambda c: release_after_the_run(c, holders))],
                expect=[opening(), err("File t.bin is in use by another program; nothing written\n")],
                after={"t.bin" + SUFFIX: KEPT}, exit=2, only="posix")


def finished_meanwhile_case():
    """A rollback record waits, and the run that stored it still holds the
    lock: it finishes (the record goes, the block is new) while this run
    waits for the lock. Only the record as it is under the lock counts: the
    finished installation stays."""
    holders = {}

    def finish(context):
        time.sleep(0.5)  # the run waits for the lock by now
        os.remove(context.path("t.bin" + SUFFIX))
        release_lock(context, holders)

    return Case("record_gone_by_the_time_the_lock_is_had", files={**patch(), "t.bin": b"..ABCD.."},
                first=[lay_rollback(), Do(lambda c: hold_lock(c, holders))],
                dialogue=[Send("y\n"), Do(finish), MENU_SHOWN, Send("x\n")],
                expect=[opening(), hit(BETA, "t.bin", 2)], only="posix")


def _ended(pid):
    """Whether the harness's child has exited (it reaps it itself)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def start_slow_install(context, stderr):
    """Another run of the test build installing Beta over t.bin with its
    slow write, once it has said "Inserting": the process and what it said."""
    run = subprocess.Popen(context.command("vpatcher_faulty", "patch.ini"), cwd=context.scratch,
                           env={**context.env, "VPATCHER_FAULTS": "slow-write"}, stdin=subprocess.PIPE,
                           stdout=subprocess.PIPE, stderr=stderr)
    run.stdin.write(b"y\nb\n")
    run.stdin.flush()
    seen = b""
    while b"Inserting" not in seen:
        chunk = run.stdout.read1(4096)
        assert chunk, "the other run ended before it installed: " + seen.decode(errors="replace")
        seen += chunk
    return run, seen


def second_run_case():
    """Another run installs Beta, slowly, while this one's menu waits; this
    one then waits for the lock and finds the block changed."""
    others = {}

    def start_other(context):
        others[context.scratch] = start_slow_install(context, subprocess.STDOUT)

    def finish_other(context):
        other, seen = others.pop(context.scratch)
        # The other run is in the middle of its write (a second long): this
        # one waits for its lock rather than finding a half-written block.
        time.sleep(0.4)
        assert other.poll() is None and not _ended(context.pid), "this run did not wait for the other's lock"
        rest, _ = other.communicate(timeout=30)
        assert other.returncode == 0 and b"Patch succeeded" in seen + rest, (seen + rest).decode(errors="replace")

    return Case("second_run_waits_for_the_first", binary="vpatcher",
                files={**patch(), "t.bin": b"..WXYZ.."},
                dialogue=[Send("y\n"), MENU_SHOWN, Do(start_other), Send("b\n"), Do(finish_other)],
                expect=[opening(), hit(ALPHA, "t.bin", 2), changed("t.bin")],
                after={"t.bin": b"..ABCD.."}, exit=2, only=None)


def killed_in_the_write(context):
    """A run killed between the two halves of its slow write (the test
    build's): half a block and its rollback record are left."""
    victim, _ = start_slow_install(context, subprocess.DEVNULL)
    time.sleep(0.4)
    victim.kill()
    victim.wait(30)
    data = context.path("t.bin").read_bytes()
    assert data == b"..ABYZ..", f"the killed run left {data!r}, not half a block"
    assert context.path("t.bin" + SUFFIX).exists(), "the killed run left no rollback record"


def rollback_in_the_state_folder(context):
    time.sleep(0.3)  # "Inserting" comes just before the record is stored
    state = os.path.join(context.env["XDG_STATE_HOME"], "vpatcher", "rollback")
    records = os.listdir(state) if os.path.isdir(state) else []
    info = os.stat(context.path("t.bin"))
    assert records == [f"{info.st_dev}-{info.st_ino}{SUFFIX}"], f"state folder holds {records}"
    assert not os.path.exists(context.path("t.bin" + SUFFIX)), "a rollback record beside the target"


def change_first_byte(context):
    with open(context.path("t.bin"), "r+b") as target:
        target.seek(2)
        target.write(b"V")


# Started with SIGTERM blocked, as a parent may leave it: the installation's
# signal guard must leave it blocked, so the run goes to its end.
BLOCKED_TERM = r"""
import os, signal, sys
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})
os.execv(sys.argv[1], sys.argv[1:])
"""


def send_term(context):
    time.sleep(0.3)  # inside the test build's slow write
    os.kill(context.pid, 15)


LONG = bytearray(b"." * 5064)
LONG[4096:4100] = b"WXYZ"

CASES = [
    # Cut short by a program that ignores the lock, after the last checks:
    # not grown back, nothing written, no rollback record left.
    Case("target_cut_short_before_the_write", binary="vpatcher_faulty", env={"VPATCHER_FAULTS": "shrink-before-write"},
         files={**patch(), "t.bin": File(bytes(LONG), 0o444)}, stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, "t.bin", 4096, marks=11), inserting(BETA, "t.bin"),
                 err("File t.bin changed while it was being written\n")],
         after={"t.bin": bytes(LONG[:100])}, exit=2, only="posix"),
    # A change in the block's first byte while the menu waits.
    Case("first_byte_changed_while_the_menu_waits", files={**patch(), "t.bin": File(b"..WXYZ..", 0o444)},
         dialogue=[Send("y\n"), MENU_SHOWN, Do(change_first_byte), Send("b\n")],
         expect=[opening(), hit(ALPHA, "t.bin", 2), changed("t.bin")], after={"t.bin": b"..VXYZ.."}, exit=2,
         only="posix"),
    # A change that only the re-read with signals held can see, at a variable
    # position: refused, and the read-only target made read-only again.
    Case("block_changed_under_the_held_checks", binary="vpatcher_faulty", env={"VPATCHER_FAULTS": "held-change"},
         files={**patch(mask=b"\0\0\0\1"), "t.bin": File(b"..WXYZ..", 0o444)}, stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, "t.bin", 2), inserting(BETA, "t.bin"), changed("t.bin")], exit=2,
         only="posix"),
    Case("signal_blocked_from_the_start_stays_blocked", binary="vpatcher_faulty", env={"VPATCHER_FAULTS": "slow-write"},
         files={**patch(), "t.bin": b"..WXYZ.."}, launcher=[sys.executable, "-S", "-c", BLOCKED_TERM],
         dialogue=[Send("y\n"), MENU_SHOWN, Send("b\n"), Wait("Inserting"), Do(send_term)],
         expect=[opening(), hit(ALPHA, "t.bin", 2), installed(BETA, "t.bin")], after={"t.bin": b"..ABCD.."},
         only="posix"),
    # A signal during the write ends the run only once the block is written
    # and recorded: its line is there although "Patch succeeded" is not.
    Case("sigterm_during_the_write_is_recorded", binary="vpatcher_faulty",
         env={"VPATCHER_FAULTS": "slow-write", "VPATCHER_LOG": "changes.log"}, files={**patch(), "t.bin": b"..WXYZ.."},
         dialogue=[Send("y\n"), MENU_SHOWN, Send("b\n"), Wait("Inserting"), Do(send_term)],
         expect=[opening(), hit(ALPHA, "t.bin", 2), inserting(BETA, "t.bin")],
         after={"t.bin": b"..ABCD..", "changes.log": Matching(rb"[^\n]*\t5758595a\t41424344(\t[0-7]+\t[0-7]+)?\n")},
         exit=-15, only="posix"),
    # Cut after every check, just before the bytes go out: the write grows
    # the file again, and the bytes it wrote are taken away; the rest is the
    # other program's doing.
    Case("target_cut_short_in_the_write", binary="vpatcher_faulty", env={"VPATCHER_FAULTS": "shrink-in-write"},
         files={**patch(), "t.bin": File(bytes(LONG), 0o444)}, stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, "t.bin", 4096, marks=11), inserting(BETA, "t.bin"),
                 err("File t.bin changed while it was being written\n")],
         after={"t.bin": bytes(LONG[:100]) + bytes(4096 - 100)}, exit=2, only="posix"),
    # The block read back after the write is not what was written: the old
    # bytes go back.
    Case("block_read_back_changed", binary="vpatcher_faulty", env={"VPATCHER_FAULTS": "read-back-change"},
         files={**patch(), "t.bin": File(b"..WXYZ..", 0o444)}, stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, "t.bin", 2), inserting(BETA, "t.bin"),
                 err("File t.bin changed while it was being written\n")], exit=2, only="posix"),
    second_run_case(),
    lock_held_case(),
    recovery_lock_held_case(),
    finished_meanwhile_case(),
    # Killed in the middle of the write: the next run puts the old bytes back.
    Case("killed_during_the_write_then_restored", files={**patch(), "t.bin": b"..WXYZ.."},
         first=[Do(killed_in_the_write)], stdin="y\nx\n",
         expect=[opening(), restored("t.bin"), hit(ALPHA, "t.bin", 2)]),
    # The target's folder cannot take the rollback record: it waits in the
    # state folder while the block is written, and goes with it.
    Case("rollback_record_in_the_state_folder", binary="vpatcher_faulty",
         env={"VPATCHER_FAULTS": "rollback-beside,slow-write"}, files={**patch(), "t.bin": b"..WXYZ.."},
         dialogue=[Send("y\n"), MENU_SHOWN, Send("b\n"), Wait("Inserting"), Do(rollback_in_the_state_folder)],
         expect=[opening(), hit(ALPHA, "t.bin", 2), installed(BETA, "t.bin")], after={"t.bin": b"..ABCD.."},
         only="posix"),
    # A rollback record is never a target, whatever the mask names.
    Case("rollback_records_are_not_targets", files={**patch(dest="d/*"), "d/t.bin": b"..WXYZ..",
                                                    "d/gone.bin" + SUFFIX: b"..WXYZ..",
                                                    "d/gone.bin" + SUFFIX + ".12": b"..WXYZ..",
                                                    "d/u.bin" + SUFFIX + ".x": b"WXYZ"},
         stdin="y\nx\nx\n", expect=[opening(), hit(ALPHA, "d/t.bin", 2), hit(ALPHA, "d/u.bin" + SUFFIX + ".x", 0)]),

    # The next run puts back what an interrupted installation left: the old
    # bytes, whether the block holds the new ones, a mix or the old ones
    # already, and the permission bits before the installation.
    *[recovery(f"restored_from_{label}", block, [restored("t.bin"), hit(ALPHA, "t.bin", 2)],
               {"t.bin": File(b"..WXYZ..", 0o444)})
      for label, block in (("new_bytes", b"ABCD"), ("a_torn_write", b"WBCZ"), ("old_bytes", b"WXYZ"))],
    recovery("restored_from_the_state_folder", b"ABCD", [restored("t.bin"), hit(ALPHA, "t.bin", 2)],
             {"t.bin": File(b"..WXYZ..", 0o444)}, where="state"),
    # The restored block is found and can be installed again at once.
    recovery("restored_then_installed", b"ABCD", [restored("t.bin"), hit(ALPHA, "t.bin", 2), installed(BETA, "t.bin")],
             {"t.bin": File(b"..ABCD..", 0o644)}, stdin="y\nb\n"),
    # Interrupted before the file changed at all: the record goes, silently.
    recovery("interrupted_before_anything_changed", b"WXYZ", hit(ALPHA, "t.bin", 2), {}, mode=0o644),
    # A record torn while it was stored: the block was never touched.
    recovery("torn_record_removed", b"WXYZ", hit(ALPHA, "t.bin", 2), {},
             damage=lambda text: text[:len(text) // 2]),
    recovery("record_with_a_wrong_checksum_removed", b"WXYZ", hit(ALPHA, "t.bin", 2), {},
             damage=lambda text: text.replace(b"offset 2", b"offset 3")),
    # Anything but old or new bytes, another file or another length: the
    # record stays, nothing is written, the run stops.
    *[recovery(f"not_restored_{label}", block, cannot_restore("t.bin"), {}, exit=2, **record)
      for label, block, record in (
          ("when_the_block_changed", b"QQQQ", {}),
          ("when_one_byte_is_neither", b"ABCQ", {}),
          ("when_the_file_is_another", b"ABCD", {"identity": (1, 2)}),
          ("when_the_length_changed", b"ABCD", {"size": 9}))],
    recovery("not_restored_from_the_state_folder_when_the_block_changed", b"QQQQ", cannot_restore("t.bin"), {},
             exit=2, where="state", state_files=1),
]
