"""Several instances of the block in one target, with MULTI_INST on and off."""

from harness import Case, Do, Send, Wait
from texts import ALPHA, BETA, analysing, complete, hit, installed, not_found, opening, patch

TARGET = b"WXYZ..ABCD.."


def replace_target(name, data):
    """Another file takes the target's name, in one step."""
    def action(context):
        fresh = context.path(name + ".new")
        fresh.write_bytes(data)
        fresh.replace(context.path(name))
    return Do(action)


CASES = [
    # k instances: k reports numbered from 1, then one search that finds
    # nothing more and closes the target's handling.
    Case("two_instances_reported", files={**patch(multi="YES"), "t.bin": TARGET}, stdin="y\n",
         expect=[opening(), hit(ALPHA, "t.bin", 0, 1), hit(BETA, "t.bin", 6, 2), analysing("t.bin"),
                 complete("t.bin")]),
    Case("two_instances_installed", files={**patch(multi="YES"), "t.bin": TARGET}, stdin="y\nba\n",
         expect=[opening(), hit(ALPHA, "t.bin", 0, 1), installed(BETA, "t.bin"), hit(BETA, "t.bin", 6, 2),
                 installed(ALPHA, "t.bin"), analysing("t.bin"), complete("t.bin")],
         after={"t.bin": b"ABCD..WXYZ.."}),
    # After "x" the search goes on behind the block that was left alone.
    Case("x_then_next_instance", files={**patch(multi="YES"), "t.bin": b"WXYZWXYZ"}, stdin="y\nxb\n",
         expect=[opening(), hit(ALPHA, "t.bin", 0, 1), hit(ALPHA, "t.bin", 4, 2), installed(BETA, "t.bin"),
                 analysing("t.bin"), complete("t.bin")],
         after={"t.bin": b"WXYZABCD"}),
    # An installed block is not searched again: the next search starts
    # behind it, even where the new bytes would match.
    Case("installed_block_not_searched_again", files={**patch(multi="YES"), "t.bin": b"WXYZ"}, stdin="y\nb\n",
         expect=[opening(), hit(ALPHA, "t.bin", 0, 1), installed(BETA, "t.bin"), analysing("t.bin"),
                 complete("t.bin")],
         after={"t.bin": b"ABCD"}),
    # The target replaced by another file while the first menu waits: the
    # next search reads the new file, and its block is installed there (the
    # file checked before the write is the one that search read).
    Case("target_replaced_between_instances", files={**patch(multi="YES"), "t.bin": b"WXYZ...."},
         dialogue=[Send("y\n"), Wait("x: Do nothing\n"), replace_target("t.bin", b"....WXYZ"), Send("x\nb\n")],
         expect=[opening(), hit(ALPHA, "t.bin", 0, 1), hit(ALPHA, "t.bin", 4, 2), installed(BETA, "t.bin"),
                 analysing("t.bin"), complete("t.bin")],
         after={"t.bin": b"....ABCD"}),
    # MULTI_INST off: one search per target, whatever it finds.
    Case("multi_inst_off_one_search_per_target", files={**patch(multi="no"), "1.bin": TARGET, "2.bin": TARGET},
         stdin="y\nbb\n",
         expect=[opening(), hit(ALPHA, "1.bin", 0), installed(BETA, "1.bin"), hit(ALPHA, "2.bin", 0),
                 installed(BETA, "2.bin")],
         after={"1.bin": b"ABCD..ABCD..", "2.bin": b"ABCD..ABCD.."}),
    Case("multi_inst_false", files={**patch(multi="False"), "t.bin": TARGET}, stdin="y\n",
         expect=[opening(), hit(ALPHA, "t.bin", 0)]),
    Case("multi_inst_true", files={**patch(multi="true"), "t.bin": TARGET}, stdin="y\n",
         expect=[opening(), hit(ALPHA, "t.bin", 0, 1), hit(BETA, "t.bin", 6, 2), analysing("t.bin"),
                 complete("t.bin")]),
    # No instance at all: the first search reports the miss on standard
    # error, and the loop moves on to the next target.
    Case("no_instance_then_next_target", files={**patch(multi="YES"), "1.bin": b"......", "2.bin": b"ABCD"},
         stdin="y\n",
         expect=[opening(), analysing("1.bin"), not_found("1.bin"), hit(BETA, "2.bin", 0), analysing("2.bin"),
                 complete("2.bin")]),
    # The instance counter and the start offset begin afresh per target.
    Case("numbering_restarts_per_target", files={**patch(multi="YES"), "1.bin": b"WXYZWXYZ", "2.bin": b".WXYZ"},
         stdin="y\n",
         expect=[opening(), hit(ALPHA, "1.bin", 0, 1), hit(ALPHA, "1.bin", 4, 2), analysing("1.bin"),
                 complete("1.bin"), hit(ALPHA, "2.bin", 1, 1), analysing("2.bin"), complete("2.bin")]),
    # A hit at 300 with a block of 16: the next search begins at 316,
    # whether the block was installed or left alone.
    *[Case(f"next_search_at_offset_plus_length_after_{label}",
           files={**patch(((ALPHA, b"W" * 16), (BETA, b"A" * 16)), multi="YES"),
                  "t.bin": b"." * 300 + b"W" * 16 + b"A" * 16 + b"."},
           stdin="y\n" + answer,
           expect=[opening(), hit(ALPHA, "t.bin", 300, 1), tail, hit(BETA, "t.bin", 316, 2), analysing("t.bin"),
                   complete("t.bin")],
           after={"t.bin": b"." * 300 + block + b"A" * 16 + b"."})
      for label, answer, tail, block in [("install", "b\n", installed(BETA, "t.bin"), b"A" * 16),
                                         ("x", "x\n", [], b"W" * 16)]],
    # Instance numbers do not wrap at 32768 (the long output is built only
    # when the case runs). Each instance search looks at the patch's files
    # again and opens the target: about 10 s under Wine on a busy machine.
    Case("instance_32768", files={**patch(((ALPHA, b"A"),), multi="YES"), "t.bin": b"A" * 32768},
         stdin="y\n",
         expect=lambda: [opening(), [hit(ALPHA, "t.bin", n - 1, n, designations=[ALPHA]) for n in range(1, 32769)],
                         analysing("t.bin"), complete("t.bin")], timeout=240),
]
