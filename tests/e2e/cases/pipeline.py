"""Many targets in a pipeline: while the run is at one target, the next ones
are pre-scanned on other threads, and what a pre-scan found is used only
while the target and the patch files are as it saw them. The output, its
progress marks, the answers and the files are those of the run on one
thread, whatever the threads; a target or a template changed between a
pre-scan and the target's turn is searched again. The files are aged an hour
first: a pre-scan of a file changed more recently than that is never used."""

import os
import random
import time

from harness import Case, Do, Send, Wait
from texts import ALPHA, BETA, analysing, complete, hit, installed, marks_for, not_found, opening, patch

MENU_SHOWN = Wait("x: Do nothing\n")
L = 4
BLOCKS = {0: b"WXYZ", 1: b"ABCD"}
DESIGNATION = {0: ALPHA, 1: BETA}


def aged():
    """Every file of the scratch folder an hour old: its status then tells
    whether it changed since a pre-scan."""
    def action(context):
        then = time.time_ns() - 3600 * 10**9
        for name in os.listdir(context.scratch):
            os.utime(context.path(name), ns=(then, then))
    return Do(action)


def search_marks(start, hit_at, size):
    """The marks of a search from start: up to the window of its hit, or over
    every window when it finds nothing."""
    if hit_at is not None:
        return marks_for(1 if hit_at == start else (hit_at - start - 1) // L + 1)
    return marks_for(max(1, -(-(size - L + 1 - start) // L)))


def targets(seed, count):
    """Targets of lower-case filler (never a block) of a few KiB, with no
    block, one, or several, of either variant: name to (bytes, [(offset,
    variant)])."""
    rng = random.Random(seed)
    laid = {}
    for n in range(count):
        size = rng.choice([0, 3, 900, 2500, 4096, 7000])
        data = bytearray(rng.choice(b"abcdefgh") for _ in range(size))
        blocks = []
        for _ in range(rng.choice([0, 0, 1, 1, 2, 3]) if size >= 2 * L else 0):
            offset = rng.randrange(size - L + 1)
            if all(abs(offset - o) >= L for o, _ in blocks):
                blocks.append((offset, rng.randrange(2)))
        for offset, variant in blocks:
            data[offset:offset + L] = BLOCKS[variant]
        laid[f"f{n:02}.bin"] = (bytes(data), sorted(blocks))
    return laid


def run_of(laid, multi):
    """The expected output, answers and changed files: the first instance of
    every third target with a hit gets "b" (the other variant's letter for a
    Beta block: "a"), every other instance "x"."""
    expect, answers, after = [opening()], "", {}
    for number, name in enumerate(sorted(laid)):
        data, blocks = laid[name]
        new = bytearray(data)
        start = 0
        for instance, (offset, variant) in enumerate(blocks if multi else blocks[:1], 1):
            expect.append(hit(DESIGNATION[variant], name, offset, instance, search_marks(start, offset, len(data))))
            if instance == 1 and number % 3 == 0:
                answers += "ba"[variant] + "\n"
                expect.append(installed(DESIGNATION[1 - variant], name))
                new[offset:offset + L] = BLOCKS[1 - variant]
            else:
                answers += "x\n"
            start = offset + L
        if not blocks:
            expect += [analysing(name, search_marks(0, None, len(data))), not_found(name)]
        elif multi:
            expect += [analysing(name, search_marks(start, None, len(data))), complete(name)]
        if bytes(new) != data:
            after[name] = bytes(new)
    return expect, answers, after


def many_targets(multi, threads, stalled=False):
    """With stalled, the faulty build's pre-scans read nothing until the run
    reaches their target: the run never waits for one and searches each
    target itself, with the same output."""
    laid = targets(26 + multi, 24)
    expect, answers, after = run_of(laid, multi)
    files = {**patch(multi="YES" if multi else "NO"), **{name: data for name, (data, _) in laid.items()}}
    env = {"VPATCHER_THREADS": str(threads)}
    if stalled:
        env["VPATCHER_FAULTS"] = "prescan-stall"
    return Case(f"many_targets_multi_{'on' if multi else 'off'}_{threads}_threads{'_prescans_stalled' if stalled else ''}",
                files=files, dialogue=[aged(), Send("y\n" + answers)], expect=expect, after=after, env=env,
                binary="vpatcher_faulty" if stalled else "vpatcher")


def rewrite(name, data, keep_times):
    """Rewrites the file in place, the same size; with keep_times its times
    are set back to what they were, as a change within the same second on a
    coarse clock would leave them."""
    def action(context):
        path = context.path(name)
        before = path.stat()
        path.write_bytes(data)
        if keep_times:
            os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))
    return Do(action)


# 1.bin's menu waits while 2.bin is pre-scanned ahead (its block at 2); then
# 2.bin or a template changes. 2.bin's turn must show what it holds now.
PAIR = {"1.bin": b"WXYZ", "2.bin": b"..WXYZ....QQQQ.."}

CASES = [
    *[many_targets(multi, threads) for multi in (False, True) for threads in (1, 4)],
    *[many_targets(multi, 4, stalled=True) for multi in (False, True)],
    *[Case(f"target_changed_while_an_earlier_menu_waits_{label}", files={**patch(), **PAIR},
           dialogue=[aged(), Send("y\n"), MENU_SHOWN, rewrite("2.bin", b"......WXYZ..QQQQ", keep), Send("x\nx\n")],
           expect=[opening(), hit(ALPHA, "1.bin", 0), hit(ALPHA, "2.bin", 6)],
           after={"2.bin": b"......WXYZ..QQQQ"}, env={"VPATCHER_THREADS": "4"})
      for label, keep in [("new_times", False), ("same_times", True)]],
    Case("template_changed_while_an_earlier_menu_waits", files={**patch(), **PAIR},
         dialogue=[aged(), Send("y\n"), MENU_SHOWN, rewrite("t0.tpl", b"QQQQ", False), Send("x\nx\n")],
         expect=[opening(), hit(ALPHA, "1.bin", 0), hit(ALPHA, "2.bin", 10)],
         after={"t0.tpl": b"QQQQ"}, env={"VPATCHER_THREADS": "4"}),
    # The mask changed: the pre-scan's block at 2 no longer matches.
    Case("mask_changed_while_an_earlier_menu_waits", files={**patch(mask=b"\0\1\0\0"), **PAIR, "2.bin": b"..WQYZ..WXYZ"},
         dialogue=[aged(), Send("y\n"), MENU_SHOWN, rewrite("m.msk", b"\0\0\0\0", False), Send("x\nx\n")],
         expect=[opening(), hit(ALPHA, "1.bin", 0), hit(ALPHA, "2.bin", 8)],
         after={"m.msk": b"\0\0\0\0"}, env={"VPATCHER_THREADS": "4"}),
]
