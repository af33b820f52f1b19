"""The template files and the mask file: their lengths, files that cannot be
read, and their reload for every instance search."""

import os
import time

from harness import Case, Dir, Do, Fifo, GONE, Send, Symlink, Wait
from texts import (ALPHA, BETA, analysing, cannot_open, complete, hit, installed, length_mismatch, no_files,
                   not_found, opening, patch)

MENU_SHOWN = Wait("x: Do nothing\n")


def stop_case(name, expect_tail, only=None, extra=None, **options):
    """A patch whose files stop the run at the first target, before its
    analysis; extra adds files to the folder."""
    return Case(name, files={**patch(**options), "t.bin": b"WXYZ", **(extra or {})}, stdin="y\nb\n",
                expect=[opening(), expect_tail], exit=2, only=only, timeout=20)


def found_case(name, target, expect_tail, extra=None, **options):
    return Case(name, files={**patch(**options), "t.bin": target, **(extra or {})}, stdin="y\n",
                expect=[opening(), expect_tail])


def replace_file(name, data):
    return Do(lambda context: context.path(name).write_bytes(data))


def age_files(*names):
    """Sets the files' times an hour back, so that a copy read of them now
    is no racy one: only a change of their status makes it stale."""
    def action(context):
        then = time.time_ns() - 3600 * 10**9
        for name in names:
            os.utime(context.path(name), ns=(then, then))
    return Do(action)


def rewrite_keeping_times(name, data):
    """Rewrites the file in place, at once, and sets its times back to what
    they were: the size and the times are those of the file already read."""
    def action(context):
        path = context.path(name)
        before = path.stat()
        path.write_bytes(data)
        os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))
    return Do(action)


def replace_by_rename(name, data):
    """Puts a new file at the name in one step, with the times of the file
    it replaces and the same size: only its number tells it apart."""
    def action(context):
        path = context.path(name)
        before = path.stat()
        fresh = context.path(name + ".new")
        fresh.write_bytes(data)
        os.utime(fresh, ns=(before.st_atime_ns, before.st_mtime_ns))
        fresh.replace(path)
    return Do(action)


# Long enough for every stamp of the files laid down to be older than the
# window in which a copy read of them is read again.
SETTLED = Do(lambda context: time.sleep(2.2))


def remove_file(name):
    return Do(lambda context: context.path(name).unlink())


CASES = [
    # A template must hold exactly LENGTH bytes.
    stop_case("template_one_byte_short", length_mismatch("t0.tpl", 4), variants=((ALPHA, b"WXY"), (BETA, b"ABCD")),
              length=4),
    stop_case("template_one_byte_long", length_mismatch("t0.tpl", 4),
              variants=((ALPHA, b"WXYZ!"), (BETA, b"ABCD")), length=4),
    stop_case("template_empty", length_mismatch("t1.tpl", 4), variants=((ALPHA, b"WXYZ"), (BETA, b"")), length=4),
    stop_case("second_template_short", length_mismatch("t1.tpl", 4),
              variants=((ALPHA, b"WXYZ"), (BETA, b"ABC")), length=4),
    stop_case("template_missing", cannot_open("t1.tpl"), variants=((ALPHA, b"WXYZ"), (BETA, None)), length=4),
    stop_case("mask_missing", cannot_open("m.msk"), mask=False),
    # A directory, a FIFO or a device named as a template or mask is
    # refused at once instead of being read (or waited for).
    stop_case("template_is_a_directory", cannot_open("tdir"), FILE0="tdir", extra={"tdir": Dir()}),
    stop_case("mask_is_a_directory", cannot_open("mdir"), RFILE="mdir", extra={"mdir": Dir()}),
    stop_case("template_is_a_fifo", cannot_open("tfifo"), only="posix", FILE1="tfifo", extra={"tfifo": Fifo()}),
    stop_case("mask_is_a_fifo", cannot_open("mfifo"), only="posix", RFILE="mfifo", extra={"mfifo": Fifo()}),
    stop_case("template_is_a_device", cannot_open("/dev/zero"), only="posix", FILE0="/dev/zero"),
    # "\" separates folders in FILEn and RFILE; names are shown as written.
    found_case("backslash_in_template_and_mask_names", b"WqYZ", hit(ALPHA, "t.bin", 0),
               FILE0="tpl\\a.tpl", FILE1="tpl\\b.tpl", RFILE="tpl\\m.msk",
               extra={"tpl/a.tpl": b"WXYZ", "tpl/b.tpl": b"ABCD", "tpl/m.msk": b"\x00\x01\x00\x00"}),
    stop_case("backslash_name_shown_as_written", cannot_open("tpl\\none.tpl"), FILE1="tpl\\none.tpl",
              extra={"tpl": Dir()}),
    # Nothing is opened when no target matches.
    Case("patch_files_unread_without_targets", files=patch(variants=((ALPHA, b"WX"), (BETA, None)), length=4,
                                                          mask=False),
         stdin="y\n", expect=[opening(), no_files("*.bin")]),
    # The mask's length is not tested: bytes beyond LENGTH play no part,
    # and positions beyond a short mask are fixed.
    found_case("mask_longer_than_block", b"WqYZ", hit(ALPHA, "t.bin", 0), mask=b"\x00\x01\x00\x00\x01\x01\x01\x01"),
    found_case("short_mask_marks_its_positions", b"qqYZ", hit(ALPHA, "t.bin", 0), mask=b"\x01\x01"),
    found_case("short_mask_rest_is_fixed", b"qqYr", [analysing("t.bin"), not_found("t.bin")], mask=b"\x01\x01"),
    found_case("empty_mask_all_fixed", b"qXYZ..WXYZ", hit(ALPHA, "t.bin", 6), mask=b""),
    # The templates and the mask are read anew for every instance search.
    Case("mask_shortened_between_instances", files={**patch(multi="YES", mask=b"\x01" * 4), "t.bin": b"abcdqqrs"},
         dialogue=[Send("y\n"), MENU_SHOWN, replace_file("m.msk", b"\x01\x01"), Send("x\n")],
         expect=[opening(), hit(ALPHA, "t.bin", 0, 1), analysing("t.bin"), complete("t.bin")],
         after={"m.msk": b"\x01\x01"}),
    Case("template_changed_while_menu_waits", files={**patch(multi="YES"), "t.bin": b"WXYZ...."},
         dialogue=[Send("y\n"), MENU_SHOWN, replace_file("t1.tpl", b"...."), Send("b\n")],
         expect=[opening(), hit(ALPHA, "t.bin", 0, 1), installed(BETA, "t.bin"), hit(BETA, "t.bin", 4, 2),
                 analysing("t.bin"), complete("t.bin")],
         after={"t.bin": b"ABCD....", "t1.tpl": b"...."}),
    # Rewritten between two instance searches, within a millisecond, with its
    # size and its times as they were: the next search uses the new bytes.
    # Once with the files an hour old (their kept copies are trusted), once
    # as laid down (a copy of a file changed so recently is read again).
    *[Case(f"template_rewritten_same_size_and_times_{label}", files={**patch(multi="YES"), "t.bin": b"WXYZ..QQQQ.."},
           dialogue=[*aged, Send("y\n"), MENU_SHOWN, rewrite_keeping_times("t0.tpl", b"QQQQ"), Send("x\nx\n")],
           expect=[opening(), hit(ALPHA, "t.bin", 0, 1), hit(ALPHA, "t.bin", 6, 2), analysing("t.bin"),
                   complete("t.bin")],
           after={"t0.tpl": b"QQQQ"})
      for label, aged in [("old_files", [age_files("t0.tpl", "t1.tpl", "m.msk")]), ("new_files", [])]],
    # The same once the files have settled, so that their copies serve while
    # the status is unchanged: a template rewritten in place (its change time
    # tells), and one reached through a link whose file is replaced (its
    # number tells; the link itself stays as it was).
    Case("templates_changed_after_settling",
         files={**patch(multi="YES"), "t0.tpl": Symlink("real0.tpl"), "real0.tpl": b"WXYZ",
                "t.bin": b"WXYZ..QQQQ..RRRR.."},
         dialogue=[SETTLED, Send("y\n"), MENU_SHOWN, replace_by_rename("real0.tpl", b"QQQQ"),
                   rewrite_keeping_times("t1.tpl", b"RRRR"), Send("x\nx\nx\n")],
         expect=[opening(), hit(ALPHA, "t.bin", 0, 1), hit(ALPHA, "t.bin", 6, 2), hit(BETA, "t.bin", 12, 3),
                 analysing("t.bin"), complete("t.bin")],
         after={"t0.tpl": Symlink("real0.tpl"), "real0.tpl": b"QQQQ", "t1.tpl": b"RRRR"}, only="posix"),
    # A template removed while the first menu waits: the first target is
    # patched, the second stops the run and stays as it was.
    Case("template_removed_before_second_target", files={**patch(), "1.bin": b"WXYZ", "2.bin": b"WXYZ"},
         dialogue=[Send("y\n"), MENU_SHOWN, remove_file("t0.tpl"), Send("b\nb\n")],
         expect=[opening(), hit(ALPHA, "1.bin", 0), installed(BETA, "1.bin"), cannot_open("t0.tpl")],
         after={"1.bin": b"ABCD", "t0.tpl": GONE}, exit=2),
]
