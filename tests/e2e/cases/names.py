"""Names that the directory search returns are used as they are: a "\\"
inside a found name is part of that name, not a separator, and control bytes
in a name are shown as "?" in every message while the file itself is opened
by its real name."""

from harness import Case, Do, Send, Wait
from texts import ALPHA, BETA, analysing, changed, hit, installed, not_found, opening, patch

MENU_SHOWN = Wait("x: Do nothing\n")


def rewrite(name, data):
    def action(context):
        with open(context.path(name), "wb") as f:
            f.write(data)
    return Do(action)


CASES = [
    # The mask finds "a\b.bin" in t; the folder t/a holds a decoy b.bin that
    # the mask never named and that must stay as it is.
    Case("backslash_inside_a_found_name",
         files={**patch(dest="t/*.bin"), "t/a\\b.bin": b"..WXYZ..", "t/a/b.bin": b"..WXYZ.."},
         stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, "t/a\\b.bin", 2), installed(BETA, "t/a\\b.bin")],
         after={"t/a\\b.bin": b"..ABCD.."}, only="posix"),
    # A backslash in DEST_MASK itself still separates folders, and the found
    # name beside it keeps its own.
    Case("backslash_in_mask_and_in_name",
         files={**patch(dest="t\\*.bin"), "t/a\\b.bin": b"WXYZ", "t/a/b.bin": b"WXYZ"},
         stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, "t\\a\\b.bin", 0), installed(BETA, "t\\a\\b.bin")],
         after={"t/a\\b.bin": b"ABCD"}, only="posix"),
    # Control bytes never reach the terminal: an escape sequence, a line
    # feed, a carriage return, a tab, a bell and DEL in names.
    Case("control_bytes_in_names_are_shown_as_question_marks",
         files={**patch(dest="t/*.bin"), "t/esc\x1b[31mred.bin": b"..WXYZ..", "t/line\nfeed.bin": b"....",
                "t/ret\rtab\t\x07del\x7f.bin": b"WXYZ"},
         stdin="y\nb\nx\n",
         expect=[opening(),
                 hit(ALPHA, "t/esc?[31mred.bin", 2), installed(BETA, "t/esc?[31mred.bin"),
                 analysing("t/line?feed.bin"), not_found("t/line?feed.bin"),
                 hit(ALPHA, "t/ret?tab??del?.bin", 0)],
         after={"t/esc\x1b[31mred.bin": b"..ABCD.."}, only="posix"),
    # Failure messages name it the same way.
    Case("control_bytes_in_a_failure_message",
         files={**patch(dest="t/*.bin"), "t/odd\x1bname.bin": b"..WXYZ.."},
         dialogue=[Send("y\n"), MENU_SHOWN, rewrite("t/odd\x1bname.bin", b"..wxyz.."), Send("b\n")],
         expect=[opening(), hit(ALPHA, "t/odd?name.bin", 2), changed("t/odd?name.bin")],
         after={"t/odd\x1bname.bin": b"..wxyz.."}, exit=2, only="posix"),
]
