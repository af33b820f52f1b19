"""Installation of a variant: the bytes written, the permission bits, and a
target that changes while the menu waits."""

import os

from harness import GONE, Case, Do, Fifo, File, Send, Wait
from texts import ALPHA, BETA, cannot_open, changed, hit, installed, opening, patch

MENU_SHOWN = Wait("x: Do nothing\n")


def install_case(name, target, answer, after, mode=0o644, after_mode=None, expect_tail=None, **options):
    """A target holding variant a at offset 2, with the given answer."""
    tail = expect_tail if expect_tail is not None else installed(BETA, "t.bin")
    return Case(name, files={**patch(**options), "t.bin": File(target, mode)}, stdin="y\n" + answer,
                expect=[opening(), hit(ALPHA, "t.bin", 2), tail],
                after={"t.bin": File(after, mode if after_mode is None else after_mode)},
                only="posix" if mode != 0o644 or after_mode is not None else None)


def rewrite(offset, data):
    """An action that overwrites part of t.bin in place."""
    def action(context):
        with open(context.path("t.bin"), "r+b") as handle:
            handle.seek(offset)
            handle.write(data)
    return Do(action)


def truncate(length):
    return Do(lambda context: os.truncate(context.path("t.bin"), length))


def no_file_of_the_folder_open(context):
    """Nothing of the scratch folder is held open while the menu waits."""
    fds = f"/proc/{context.pid}/fd"
    held = [os.readlink(os.path.join(fds, fd)) for fd in os.listdir(fds)]
    scratch = os.path.realpath(context.scratch)
    assert not [path for path in held if path.startswith(scratch + os.sep)], f"open files: {held}"


def replace_by_fifo(name):
    def action(context):
        context.path(name).unlink()
        os.mkfifo(context.path(name))
        os.chmod(context.path(name), 0o644)
    return action


def first_target_already_patched(context):
    assert context.path("1.bin").read_bytes() == b"ABCD", "1.bin is not yet written at the second menu"


def while_menu_waits(name, action, answer, expect_tail, after, exit=0, **options):
    """The target t.bin (variant a at offset 2) is changed by action while
    the first menu waits, and then the answer is sent."""
    return Case(name, files={**patch(**options), "t.bin": b"..WXYZ.."},
                dialogue=[Send("y\n"), MENU_SHOWN, action, Send(answer)],
                expect=[opening(), hit(ALPHA, "t.bin", 2), expect_tail], after={"t.bin": after}, exit=exit)


CASES = [
    # Only the block changes; the length and every other byte stay.
    install_case("only_the_block_is_written", b"..WXYZ..", "b\n", b"..ABCD.."),
    install_case("block_in_a_longer_file", b"..WXYZ" + bytes(range(256)) * 4, "b\n",
                 b"..ABCD" + bytes(range(256)) * 4),
    # Variable positions keep the target's own bytes.
    install_case("variable_positions_keep_target_bytes", b"..WqYr..", "b\n", b"..AqCr..",
                 mask=b"\x00\x01\x00\x01"),
    # The owner's write bit is added on every installation and nothing else
    # changes; "x" leaves the mode alone.
    install_case("read_only_target_made_writable", b"..WXYZ..", "b\n", b"..ABCD..", mode=0o444,
                 after_mode=0o644),
    install_case("read_only_target_left_alone_by_x", b"..WXYZ..", "x\n", b"..WXYZ..", mode=0o444,
                 expect_tail=[]),
    install_case("read_only_target_rewritten_with_found_variant", b"..WXYZ..", "a\n", b"..WXYZ..",
                 mode=0o444, after_mode=0o644, expect_tail=installed(ALPHA, "t.bin")),
    install_case("mode_0400_becomes_0600", b"..WXYZ..", "b\n", b"..ABCD..", mode=0o400, after_mode=0o600),
    install_case("mode_0555_becomes_0755", b"..WXYZ..", "b\n", b"..ABCD..", mode=0o555, after_mode=0o755),
    install_case("mode_0660_stays", b"..WXYZ..", "b\n", b"..ABCD..", mode=0o660, after_mode=0o660),
    # A target changed at a fixed position of the block while the menu
    # waited is not written.
    while_menu_waits("changed_at_fixed_position", rewrite(3, b"!"), "b\n", changed("t.bin"),
                     b"..W!YZ..", exit=2),
    while_menu_waits("changed_to_other_variant", rewrite(2, b"ABCD"), "a\n", changed("t.bin"),
                     b"..ABCD..", exit=2),
    while_menu_waits("truncated_into_the_block", truncate(4), "b\n", changed("t.bin"), b"..WX", exit=2),
    # A change at a variable position is no change of the block: the new
    # byte is kept and the fixed ones are written.
    while_menu_waits("changed_at_variable_position", rewrite(3, b"!"), "b\n", installed(BETA, "t.bin"),
                     b"..A!CD..", mask=b"\x00\x01\x00\x00"),
    # A change outside the block does not matter either.
    while_menu_waits("changed_outside_the_block", rewrite(0, b"##"), "b\n", installed(BETA, "t.bin"),
                     b"##ABCD.."),
    Case("no_file_open_while_menu_waits", files={**patch(), "t.bin": b"..WXYZ.."},
         dialogue=[Send("y\n"), MENU_SHOWN, Do(no_file_of_the_folder_open), Send("b\n")],
         expect=[opening(), hit(ALPHA, "t.bin", 2), installed(BETA, "t.bin")], after={"t.bin": b"..ABCD.."},
         only="posix"),
    # The names are gathered before the first target is handled: one that
    # is gone (or is no file any more) when its turn comes cannot be opened.
    Case("target_removed_before_its_turn", files={**patch(), "1.bin": b"WXYZ", "2.bin": b"WXYZ"},
         dialogue=[Send("y\n"), MENU_SHOWN, Do(lambda context: context.path("2.bin").unlink()), Send("x\n")],
         expect=[opening(), hit(ALPHA, "1.bin", 0), cannot_open("2.bin")], after={"2.bin": GONE}, exit=2),
    Case("target_replaced_by_fifo_before_its_turn", files={**patch(), "1.bin": b"WXYZ", "2.bin": b"WXYZ"},
         dialogue=[Send("y\n"), MENU_SHOWN, Do(replace_by_fifo("2.bin")), Send("x\n")],
         expect=[opening(), hit(ALPHA, "1.bin", 0), cannot_open("2.bin")], after={"2.bin": Fifo()}, exit=2,
         only="posix", timeout=20),
    # Each target is handled to its end before the next: two targets, two
    # menus, answered one after the other.
    Case("targets_patched_one_after_the_other", files={**patch(), "1.bin": b"WXYZ", "2.bin": b".ABCD"},
         dialogue=[Send("y\n"), MENU_SHOWN, Send("b\n"), MENU_SHOWN, Do(first_target_already_patched),
                   Send("a\n")],
         expect=[opening(), hit(ALPHA, "1.bin", 0), installed(BETA, "1.bin"), hit(BETA, "2.bin", 1),
                 installed(ALPHA, "2.bin")],
         after={"1.bin": b"ABCD", "2.bin": b".WXYZ"}),
]
