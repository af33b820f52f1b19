"""Answers for the dialogue and the change record read back: vpatch-check
--answers --plan RULES makes the answers, vpatcher carries them out (on the
demo installation and on generated ones with several instances per target),
the files afterwards are exactly what the rules say; a target that changes while the plan runs is
refused; a revert, by rule or from the record (--answers --log), puts every
byte back; the rules' and the record's errors, each with its message and
code. The checked plans are in checked_plans.py and revert_plans.py."""

import os
import random
import re
import stat
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "examples"))
import make_example as demo  # noqa: E402

from harness import Case, Do, Env, File, From, Into, Matching, Send, Wait, err, out  # noqa: E402
from texts import (analysing, changed, complete, hit, installed, marks_for, not_found, opening,  # noqa: E402
                   ordinal, parse_error, patch, cannot_open, record_line)

CHECK = "vpatch-check"
LOG = {"VPATCHER_LOG": "changes.log"}
TIME = rb"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"


# --------------------------------------------------------------------------
# A patch as the model below sees it, and the installation it is run on.

class Patch:
    def __init__(self, designations, templates, mask, dest, multi, title, ini):
        self.designations, self.templates, self.mask = list(designations), list(templates), mask
        self.length = len(mask)
        self.dest, self.multi, self.title, self.ini = dest, multi, title, ini

    def targets(self, files):
        """The names DEST_MASK (dest + "*.bin") matches, in run order."""
        return sorted(n for n in files if n.startswith(self.dest) and n.endswith(".bin")
                      and "/" not in n[len(self.dest):] and not isinstance(files[n], Do))

    def find(self, data, start):
        """The first block at or after start, as (offset, variant), or None;
        at one offset the lowest variant. (The run searches windows of 2 L
        bytes, variant by variant, so this holds for blocks more than L
        bytes apart, as they are here.)"""
        L, best = self.length, None
        data = bytes(data)
        for v, t in enumerate(self.templates):
            first = next(k for k in range(L) if not self.mask[k])
            o = data.find(t[first:first + 1], start + first) - first
            while 0 <= o + first and o + L <= len(data):
                if all(self.mask[k] or data[o + k] == t[k] for k in range(L)):
                    if best is None or o < best[0]:
                        best = (o, v)
                    break
                o = data.find(t[first:first + 1], o + first + 1) - first
        return best

    def letter(self, variant):
        return "x" if variant is None else chr(ord("a") + variant)


def data_of(entry):
    return entry.data if isinstance(entry, File) else entry


def mode_of(entry):
    return entry.mode if isinstance(entry, File) else 0o644


def instances(p, files):
    """Every instance the run reports, in run order: (path, offset, variant)."""
    found = []
    for path in p.targets(files):
        data, start = data_of(files[path]), 0
        while (hit_ := p.find(data, start)) is not None:
            found.append((path, *hit_))
            start = hit_[0] + p.length
            if not p.multi:
                break
    return found


def planned(rules, variant):
    """What the rules install where variant is found: a letter's own rule
    beats "*"; None leaves it."""
    table = dict(rule.split("=") for rule in rules.split(",")) if rules else {}
    letter = table.get(chr(ord("a") + variant), table.get("*", "x"))
    return None if letter == "x" else ord(letter) - ord("a")


def plan_text(p, files, rules, only=None):
    answers = ["y"]
    for path, _, variant in instances(p, files):
        answers.append(p.letter(planned(rules, variant) if only is None or path in only else None))
    return "".join(a + "\n" for a in answers)


def hit_marks(p, start, offset):
    window = max(0, -(-(offset - start - p.length) // p.length))
    return window // 100 + 1


def run(p, files, answers):
    """vpatcher's output answering the menus in turn ("x" once they run
    out), the targets afterwards, and the lines it records:
    (path, offset, found, chosen, before, after)."""
    answers = list(answers)
    output, after, record = [opening(p.title)], {}, []
    L = p.length
    for path in p.targets(files):
        data, start, instance = bytearray(data_of(files[path])), 0, 1
        while True:
            found = p.find(data, start)
            if found is None:
                marks = marks_for(max(1, (len(data) - start) // L))
                output += [analysing(path, marks), not_found(path) if instance == 1 else complete(path)]
                break
            offset, variant = found
            output.append(hit(p.designations[variant], path, offset, instance, hit_marks(p, start, offset),
                              designations=p.designations))
            answer = answers.pop(0) if answers else "x"
            if answer != "x":
                chosen = ord(answer) - ord("a")
                before = bytes(data[offset:offset + L])
                for k in range(L):
                    if not p.mask[k]:
                        data[offset + k] = p.templates[chosen][k]
                output.append(installed(p.designations[chosen], path))
                # A read-only target gets its owner's write bit.
                after[path] = File(bytes(data), mode_of(files[path]) | 0o200)
                record.append((path, offset, variant, chosen, before, bytes(data[offset:offset + L])))
            start, instance = offset + L, instance + 1
            if not p.multi:
                break
    return output, after, record


def record_pattern(p, lines, earlier=b""):
    """The change record after runs that recorded these lines; the
    permission bits are the change record cases' concern."""
    def fields(line):
        path, offset, found, chosen, before, after = line
        return record_line(path, offset, (p.letter(found), p.designations[found]),
                           (p.letter(chosen), p.designations[chosen]), before, after, None, p.ini)
    return Matching(re.escape(earlier) + b"".join(fields(line) for line in lines))


def record_text(p, lines, when="2026-12-24T08:40:00Z"):
    """Record lines as vpatcher writes them, for records laid down by hand."""
    text = ""
    for path, offset, found, chosen, before, after in lines:
        text += "\t".join([when, path, str(offset), p.letter(found), p.designations[found], p.letter(chosen),
                           p.designations[chosen], before.hex(), after.hex()]) + "\n"
    return text


def install_over(p, block, variant):
    return bytes(block[k] if p.mask[k] else p.templates[variant][k] for k in range(p.length))


# --------------------------------------------------------------------------
# The demo installation, as make_example.py lays it down.

def demo_files():
    with tempfile.TemporaryDirectory() as folder:
        demo.main(folder)
        files = {}
        for relative in demo.paths():
            path = os.path.join(folder, *relative.split("/"))
            files[relative] = File(Path(path).read_bytes(), stat.S_IMODE(os.stat(path).st_mode))
        return files


DEMO = demo_files()
DEMO_PATCH = Patch([e[0] for e in demo.EDITIONS], [demo.template(n) for n in range(3)],
                   data_of(DEMO["templates/edition.msk"]), "install/", True,
                   "Velmora edition switch (example patch)", "demo.ini")


def summary(p, files, rules, only=None):
    """What --plan tells on standard error."""
    text, menus, installs, changed_targets = "", 0, 0, 0
    found = instances(p, files)
    for path in p.targets(files):
        text += path + "\n"
        mine = [(o, v) for t, o, v in found if t == path]
        if not mine:
            text += "  no instance\n"
        changes = False
        for n, (offset, variant) in enumerate(mine, 1):
            menus += 1
            chosen = planned(rules, variant) if only is None or path in only else None
            text += "  at offset %d (%s instance): found %s (%s), " % (
                offset, ordinal(n), p.letter(variant), p.designations[variant])
            if chosen is None:
                text += "leave it (x)\n" if only is None or path in only else "leave it (x): not a TARGET\n"
            else:
                installs += 1
                changes = True
                text += "install %s (%s)%s\n" % (p.letter(chosen), p.designations[chosen],
                                                  ", as found: the same bytes" if chosen == variant else "")
        changed_targets += changes
    targets = len(p.targets(files))
    return text + "Plan: %d menu%s, %d install%s in %d of %d target%s\n" % (
        menus, "" if menus == 1 else "s", installs, "" if installs == 1 else "s", changed_targets, targets,
        "" if targets == 1 else "s")


def plan_cases(name, p, files, rules, only=()):
    """Three cases: the plan as printed, the plan carried out (with the
    record), and a revert plan by rule carried out after it."""
    only_set = set(only) or None
    plan = plan_text(p, files, rules, only_set)
    output, after, lines = run(p, files, plan.splitlines()[1:])
    make = ("vpatch-check", "--answers", "--plan", rules, p.ini, *only)
    cases = [
        Case(name + "_printed", binary=CHECK, args=make[1:], files=files,
             expect=[out(plan), err(summary(p, files, rules, only_set))]),
        Case(name + "_carried_out", first=[(*make, Into("plan.txt"))], files=files, args=[p.ini],
             stdin=From("plan.txt"), env=LOG, expect=output,
             after={**after, "plan.txt": plan, "changes.log": record_pattern(p, lines)}),
    ]
    # The revert: each instance's variant now installed back to the one it
    # had, where one rule per variant now found can say so.
    changed_files = {**files, **after}
    back = {}
    for (_, _, was), (_, _, now) in zip(instances(p, files), instances(p, changed_files)):
        back.setdefault(now, set()).add(was)
    reverse = ",".join("%s=%s" % (p.letter(now), p.letter(min(was))) for now, was in sorted(back.items())
                       if was != {now})
    if reverse and all(len(was) == 1 for was in back.values()):
        revert = plan_text(p, changed_files, reverse, only_set)
        output, restored, _ = run(p, changed_files, revert.splitlines()[1:])
        assert all(data_of(restored[path]) == data_of(files[path]) for path in restored)
        restored_after = {path: File(data_of(files[path]), restored[path].mode) for path in restored}
        cases.append(
            Case(name + "_reverted_by_rule", files=files, args=[p.ini], stdin=From("revert.txt"),
                 first=[(*make, Into("plan.txt")), ("vpatcher", p.ini, From("plan.txt")),
                        ("vpatch-check", "--answers", "--plan", reverse, p.ini, *only, Into("revert.txt"))],
                 expect=output, after={**after, **restored_after, "plan.txt": plan, "revert.txt": revert}))
    return cases


# --------------------------------------------------------------------------
# Generated installations: several targets, several instances in each, of
# the demo's editions with their own serial numbers and checksums.

def generated(seed, targets, multi=True):
    rng = random.Random(seed)
    files = {name: entry for name, entry in DEMO.items() if not name.startswith("install/")}
    files["demo.ini"] = demo.INI.replace("[MULTI_INST=yes]", "[MULTI_INST=%s]" % ("yes" if multi else "no"))
    for t in range(targets):
        count = rng.randrange(0, 5)
        size = 1000 + 700 * count + rng.randrange(2000)
        offsets = sorted(rng.sample(range(0, size - 32, 40), count)) if count else []
        blocks = [(o, demo.block(rng.randrange(3), rng.randbytes(4), rng.randbytes(2))) for o in offsets]
        files["install/t%d.bin" % t] = File(demo.target(rng, size, blocks), rng.choice([0o644, 0o444, 0o600]))
    return files


def generated_patch(multi):
    return Patch(DEMO_PATCH.designations, DEMO_PATCH.templates, DEMO_PATCH.mask, "install/", multi,
                 DEMO_PATCH.title, "demo.ini")


GENERATED = generated(7, 6)
GENERATED_SINGLE = generated(11, 5, multi=False)
assert sum(1 for _ in instances(generated_patch(True), GENERATED)) >= 10
assert len({p for p, _, _ in instances(generated_patch(True), GENERATED)}) >= 4

CASES = [
    *plan_cases("demo", DEMO_PATCH, DEMO, "a=c,*=b"),
    *plan_cases("demo_one_target", DEMO_PATCH, DEMO, "*=c", only=("install/viewer.bin",)),
    *plan_cases("generated_swap", generated_patch(True), GENERATED, "a=b,b=a"),
    *plan_cases("generated_specific_beats_any", generated_patch(True), GENERATED, "*=c,c=x,b=b"),
    *plan_cases("generated_first_instance_only", generated_patch(False), GENERATED_SINGLE, "*=b,b=c"),
]


# --------------------------------------------------------------------------
# The standard patch of texts.py: Alpha (a, WXYZ) and Beta (b, ABCD).

STD = Patch(["Alpha build", "Beta build"], [b"WXYZ", b"ABCD"], bytes(4), "", False, "Demo patch 1.2", "patch.ini")


def plan_error(text):
    return err("vpatch-check: --plan: " + text + "\n")


USAGE = ("Usage: vpatch-check [--json] PATCH.INI [TARGET...]\n"
         "       vpatch-check [OPTION...] PATCH.INI... [-- TARGET...]\n"
         "       vpatch-check [-C DIR] [--json|--answers] --plan RULES PATCH.INI\n"
         "                    [TARGET...]\n"
         "       vpatch-check [-C DIR] [--json|--answers] --log FILE PATCH.INI\n")


def usage_error(text):
    return err("vpatch-check: " + text + "\n" + USAGE)


def no_plan(code, message):
    return err("vpatch-check: no plan: the run would stop with exit code %d:\n%s\n" % (code, message))


STD_FILES = {**patch(), "1.bin": b"..WXYZ..", "2.bin": b"ABCD"}

CASES += [
    # The rules' errors: a usage error, nothing on standard output.
    *[Case("rules_" + name, binary=CHECK, args=["--plan", rules, "patch.ini"], files=STD_FILES,
           expect=[plan_error(message)], exit=2) for name, rules, message in [
        ("second_rule_for_a_variant", "a=b,b=a,a=a", 'rule "a=a": a second rule for variant a'),
        ("second_any_rule", "*=a,*=b", 'rule "*=b": a second rule for "*"'),
        ("not_found_equals_install", "ab", 'rule "ab" is not FOUND=INSTALL'),
        ("two_equals", "a=b=a", 'rule "a=b=a" is not FOUND=INSTALL'),
        ("empty", "", "the rules are empty"),
        ("empty_rule", "a=b,", 'an empty rule in "a=b,"'),
        ("install_not_a_letter", "a=1", 'rule "a=1": "1" is neither a variant letter nor x'),
        ("x_is_no_found_variant", "x=a", 'rule "x=a": "x" is neither a variant letter nor "*"'),
        ("letter_beyond_nr_files", "a=c",
         "variant c is beyond NR_FILES 2 of patch.ini (variants a to b)"),
        ("found_beyond_nr_files", "d=a", "variant d is beyond NR_FILES 2 of patch.ini (variants a to b)"),
    ]],
    # Letters in either case and blanks around them, as the menu takes them.
    Case("rules_in_upper_case_with_blanks", binary=CHECK, args=["--answers", "--plan", " A = b , *=X ", "patch.ini"],
         files=STD_FILES, expect=[out("y\nb\nx\n"), err(summary(STD, STD_FILES, "a=b"))]),
    *[Case("options_" + name, binary=CHECK, args=args, files=STD_FILES, expect=[usage_error(message)], exit=2)
      for name, args, message in [
        ("plan_without_rules", ["patch.ini", "--plan"], "option --plan needs RULES"),
        ("plan_twice", ["--plan", "a=b", "--plan", "b=a", "patch.ini"], "option --plan given twice"),
        ("plan_and_log", ["--plan", "a=b", "--log", "c.log", "patch.ini"], "--plan and --log cannot be combined"),
        ("plan_and_strict", ["--strict", "--plan", "a=b", "patch.ini"],
         "--plan takes none of --show-bytes, --strict, --targets-required"),
        ("log_and_show_bytes", ["--log", "c.log", "--show-bytes", "patch.ini"],
         "--log takes none of --show-bytes, --strict, --targets-required"),
        ("answers_and_json", ["--answers", "--json", "--log", "c.log", "patch.ini"],
         "--answers and --json cannot be combined"),
        ("answers_without_a_plan", ["--answers", "patch.ini"], "--answers needs --plan or --log"),
        ("answers_with_a_value", ["--answers=yes", "--plan", "a=b", "patch.ini"], "option --answers takes no value"),
        ("plan_two_patches", ["--plan", "a=b", "patch.ini", "patch.ini", "--"], "--plan takes one patch INI file"),
        ("log_with_target", ["--log", "c.log", "patch.ini", "1.bin"], "--log takes no TARGET"),
        ("log_without_patch", ["--log", "c.log"], "no patch INI file given"),
    ]],
    # A TARGET must be one of the run's targets: the plan is for that run.
    Case("target_not_matched_by_dest_mask", binary=CHECK, args=["--plan", "*=b", "patch.ini", "m.msk"],
         files=STD_FILES, expect=[err("vpatch-check: TARGET m.msk is not among the files that DEST_MASK matches\n")],
         exit=2),
    Case("target_missing", binary=CHECK, args=["--plan", "*=b", "patch.ini", "3.bin"], files=STD_FILES,
         expect=[err("vpatch-check: cannot open TARGET 3.bin (no such file)\n")], exit=2),
    # A patch the run would stop on gives no plan.
    Case("no_plan_missing_entry", binary=CHECK, args=["--plan", "*=b", "patch.ini"],
         files={**patch(NR_FILES=None), "1.bin": b"WXYZ"},
         expect=[no_plan(9, "PARSE ERROR: Could not find INI entry NR_FILES")], exit=1),
    Case("no_plan_broken_template", binary=CHECK, args=["--plan", "*=b", "patch.ini"],
         files={**patch(), "t1.tpl": b"ABCDE", "1.bin": b"WXYZ"},
         expect=[no_plan(2, "Filelength mismatch: File t1.tpl should be 4 bytes long")], exit=1),
    Case("no_plan_missing_template", binary=CHECK, args=["--plan", "*=b", "patch.ini"],
         files={**patch(variants=(("Alpha build", b"WXYZ"), ("Beta build", None))), "1.bin": b"WXYZ"},
         expect=[no_plan(2, "unable to open file t1.tpl for input")], exit=1),
    Case("no_plan_patch_not_found", binary=CHECK, args=["--plan", "*=b", "other.ini"], files=STD_FILES,
         expect=[no_plan(5, "ERROR: file other.ininot found")], exit=1),
    # A plan that cannot be written is no plan: exit status 2, no summary.
    Case("plan_on_a_full_disk", binary=CHECK, args=["--plan", "*=b", "patch.ini"], files=STD_FILES,
         streams={"stdout": "/dev/full"}, expect=[err("Unable to write to standard output\n")], exit=2,
         only="posix"),
    Case("revert_plan_on_a_full_disk", binary=CHECK, args=["--log", "changes.log", "patch.ini"],
         files={**STD_FILES, "changes.log": record_text(STD, [("2.bin", 0, 0, 1, b"WXYZ", b"ABCD")])},
         streams={"stdout": "/dev/full"}, expect=[err("Unable to write to standard output\n")], exit=2,
         only="posix"),
    # -C: the plan for a run started there.
    Case("plan_from_another_directory", binary=CHECK,
         args=["-C", "inst", "--answers", "--plan", "*=b", "patch.ini"],
         files={"inst/" + name: data for name, data in STD_FILES.items()},
         expect=[out(plan_text(STD, STD_FILES, "*=b")), err(summary(STD, STD_FILES, "*=b"))]),
    # Nothing matches: the plan only confirms, as the run only asks that.
    Case("no_target", binary=CHECK, args=["--answers", "--plan", "*=b", "patch.ini"], files=patch(),
         expect=[out("y\n"), err("DEST_MASK *.bin matches no file: the plan only confirms\n"
                                 "Plan: 0 menus, 0 installs in 0 of 0 targets\n")]),
]


# --------------------------------------------------------------------------
# A target that changes while the plan runs is refused by the run itself,
# that target only: the run stops there, the target before keeps its new
# block, the one after is not touched, and the record holds the one line of
# the install, none for the "x" or the refusal.

FOUR = {**patch(), "1.bin": b"..WXYZ..", "2.bin": b"ABCD", "3.bin": b"WXYZ", "4.bin": b"..WXYZ"}


def change_block(context):
    context.path("3.bin").write_bytes(b"WQYZ")


CASES.append(
    Case("target_changed_while_the_plan_runs", files=FOUR, env=LOG,
         first=[("vpatch-check", "--answers", "--plan", "a=b", "patch.ini", Into("plan.txt"))],
         # The plan's answers as plan.txt holds them, sent as the menus come.
         dialogue=[Send("y\nb\nx\n"), Wait("inside 3.bin"), Wait("x: Do nothing\n"), Do(change_block),
                   Send("b\nb\n")],
         expect=[opening(), hit("Alpha build", "1.bin", 2), installed("Beta build", "1.bin"),
                 hit("Beta build", "2.bin", 0), hit("Alpha build", "3.bin", 0), changed("3.bin")],
         after={"1.bin": b"..ABCD..", "3.bin": b"WQYZ", "plan.txt": "y\nb\nx\nb\nb\n",
                "changes.log": record_pattern(STD, [("1.bin", 2, 0, 1, b"WXYZ", b"ABCD")])},
         exit=2))


# --------------------------------------------------------------------------
# The record read back.

def statuses(lines, log="changes.log"):
    return "".join("%s:%d: %s\n" % (log, n, text) for n, text in enumerate(lines, 1))


# The demo: a plan carried out with the record, then --log's revert plan
# carried out, with the record on: every byte is back, and the record holds
# both runs' lines.
demo_plan = plan_text(DEMO_PATCH, DEMO, "*=c")
_, demo_after, demo_lines = run(DEMO_PATCH, DEMO, demo_plan.splitlines()[1:])
demo_changed = {**DEMO, **demo_after}
demo_revert = "y\n" + "".join(DEMO_PATCH.letter(f) + "\n" for _, _, f, _, _, _ in demo_lines)
demo_revert_output, demo_restored, demo_revert_lines = run(DEMO_PATCH, demo_changed, demo_revert.splitlines()[1:])
assert all(data_of(demo_restored[p]) == data_of(DEMO[p]) for p in demo_restored)

CASES.append(
    Case("demo_reverted_from_the_record", files=DEMO, args=["demo.ini"], env=LOG, stdin=From("revert.txt"),
         first=[("vpatch-check", "--answers", "--plan", "*=c", "demo.ini", Into("plan.txt")),
                ("vpatcher", "demo.ini", From("plan.txt"), Env(LOG)),
                ("vpatch-check", "--answers", "--log", "changes.log", "demo.ini", Into("revert.txt"))],
         expect=demo_revert_output,
         after={**demo_restored, "plan.txt": demo_plan, "revert.txt": demo_revert,
                "changes.log": record_pattern(DEMO_PATCH, demo_lines + demo_revert_lines)}))

CASES.append(
    Case("demo_record_statuses", binary=CHECK, args=["--answers", "--log", "changes.log", "demo.ini"], files=DEMO,
         first=[("vpatch-check", "--answers", "--plan", "*=c", "demo.ini", Into("plan.txt")),
                ("vpatcher", "demo.ini", From("plan.txt"), Env(LOG))],
         expect=[out(demo_revert), err(statuses([
             "holds: install/core.bin at offset 4096: holds c (Enterprise edition) as installed over "
             "a (Standard edition): the plan puts a back",
             "holds: install/editor.bin at offset 12345: holds c (Enterprise edition) as installed over "
             "b (Professional edition): the plan puts b back",
             "holds: install/viewer.bin at offset 777: holds c (Enterprise edition) as installed over "
             "a (Standard edition): the plan puts a back",
             "holds: install/viewer.bin at offset 9000: holds c (Enterprise edition) as installed over "
             "a (Standard edition): the plan puts a back",
         ]) + "Plan: 4 menus, 4 installs in 3 of 4 targets\n")],
         after={**demo_after, "plan.txt": demo_plan, "changes.log": record_pattern(DEMO_PATCH, demo_lines)}))


# Every status, from a record laid down by hand over the standard patch
# with MULTI_INST on: each target holds what its lines' story left there.
W, A = b"WXYZ", b"ABCD"
MULTI = Patch(STD.designations, STD.templates, STD.mask, "", True, STD.title, "patch.ini")
RECORD = record_text(MULTI, [
    ("1.bin", 0, 0, 1, W, A),          # 1 holds: reverted
    ("2.bin", 4, 0, 1, W, A),          # 2 superseded by 3
    ("2.bin", 4, 1, 0, A, W),          # 3 back to a by a second change: nothing to revert
    ("3.bin", 0, 0, 1, W, A),          # 4 superseded by 5
    ("3.bin", 0, 1, 1, A, A),          # 5 b over b: the chain holds b, reverted to a
    ("4.bin", 0, 0, 1, W, A),          # 6 undone: 4.bin holds WXYZ again
    ("5.bin", 0, 0, 1, W, A),          # 7 changed: 5.bin holds other bytes
    ("gone.bin", 0, 0, 1, W, A),       # 8 missing
    ("6.bin", 2, 0, 1, W, A),          # 9 short: 6.bin holds 4 bytes
    ("other.dat", 0, 0, 1, W, A),      # 10 not a target of *.bin
    ("7.bin", 8, 0, 1, W, A),          # 11 holds, second instance of 7.bin: reverted
]) + ("garbage\n"                                                        # 12
      "2026-12-24T08:40:00Z\t1.bin\t0\ta\tAlpha build\tb\tBeta build\tWXYZ\tABCD\n"     # 13 bad hex
      "2026-12-24T08:40:00Z\t1.bin\t0\ta\tGamma build\tb\tBeta build\t57585a59\t41424344\n"  # 14 other patch
      "2026-12-24T08:40:00Z\t1.bin\tfour\ta\tAlpha build\tb\tBeta build\t57585a59\t41424344\n"  # 15
      "\n"                                                               # 16
      "yesterday\t1.bin\t0\ta\tAlpha build\tb\tBeta build\t57585a59\t41424344\n")        # 17

RECORD_FILES = {**patch(multi="YES"), "changes.log": RECORD, "1.bin": A, "2.bin": b"....WXYZ", "3.bin": A,
                "4.bin": W, "5.bin": b"WQYZ", "6.bin": A, "other.dat": A, "7.bin": b"WXYZ....ABCD"}

CASES += [
    Case("record_every_status", binary=CHECK, exit=1, args=["--answers", "--log", "changes.log", "patch.ini"], files=RECORD_FILES,
         # 1.bin b, 2.bin a, 3.bin b, 4.bin a, 6.bin b, 7.bin a and b: the run's menus in order.
         expect=[out("y\na\nx\na\nx\nx\nx\na\n"), err(statuses([
             "holds: 1.bin at offset 0: holds b (Beta build) as installed over a (Alpha build): the plan puts a back",
             "superseded: 2.bin at offset 4: line 3 changed the same block again",
             "no-change: 2.bin at offset 4: holds a (Alpha build) as installed, the bytes it held before line 2: "
             "nothing to revert",
             "superseded: 3.bin at offset 0: line 5 changed the same block again",
             "holds: 3.bin at offset 0: holds b (Beta build) as line 5 installed it: the plan puts a (Alpha build) "
             "back, found before line 4",
             "undone: 4.bin at offset 0: holds the bytes it held before again: nothing to revert",
             "changed: 5.bin at offset 0: holds neither what was installed nor what it held before: left",
             "missing: gone.bin at offset 0: the target cannot be opened (no such file): left",
             "short: 6.bin at offset 2: the file ends before the block does (LENGTH 4): left",
             "not-a-target: other.dat at offset 0: not among the files that DEST_MASK *.bin matches now: left",
             "holds: 7.bin at offset 8: holds b (Beta build) as installed over a (Alpha build): the plan puts a back",
             "malformed: 1 field separated by tabs, not 9",
             "malformed: the bytes before are not hexadecimal bytes",
             'other-patch: 1.bin at offset 0: recorded for another patch: variant a is "Alpha build" here, '
             'not "Gamma build"',
             'malformed: the offset "four" is not a decimal number',
             "malformed: an empty line",
             'malformed: the time "yesterday" is not a UTC time such as 2026-12-24T08:40:00Z',
         ]) + "Plan: 7 menus, 3 installs in 3 of 7 targets\n")]),
    # MULTI_INST off: a change at a later instance is not one the run
    # reports; a line that cannot be reverted makes the exit status 1.
    Case("record_of_an_unreported_instance", binary=CHECK, exit=1, args=["--answers", "--log", "changes.log", "patch.ini"],
         files={**patch(), "7.bin": b"WXYZ....ABCD",
                "changes.log": record_text(STD, [("7.bin", 8, 0, 1, W, A)])},
         expect=[out("y\nx\n"), err(statuses([
             "unreported: 7.bin at offset 8: holds b (Beta build) as installed, but the run reports no "
             "instance there: left"]) + "Plan: 1 menu, 0 installs in 0 of 1 target\n")]),
    # The record holds the name exactly: the run's target of that name is
    # the one meant, and the statuses show it as the run does.
    Case("record_of_a_name_with_control_bytes", binary=CHECK, args=["--answers", "--log", "changes.log", "patch.ini"],
         files={**patch(dest="t/*.bin"), "t/tab\tname.bin": b"WXYZ", "answers.txt": "y\nb\n"},
         first=[("vpatcher", "patch.ini", From("answers.txt"), Env(LOG))],
         expect=[out("y\na\n"), err(statuses([
             "holds: t/tab?name.bin at offset 0: holds b (Beta build) as installed over a (Alpha build): "
             "the plan puts a back"]) + "Plan: 1 menu, 1 install in 1 of 1 target\n")],
         after={"t/tab\tname.bin": b"ABCD",
                "changes.log": record_pattern(STD, [("t/tab\tname.bin", 0, 0, 1, W, A)])},
         only="posix"),
    Case("record_that_cannot_be_opened", binary=CHECK, args=["--log", "changes.log", "patch.ini"],
         files=STD_FILES, expect=[err("vpatch-check: cannot open change record changes.log (no such file)\n")],
         exit=2),
    Case("record_of_a_patch_that_stops", binary=CHECK, args=["--log", "changes.log", "patch.ini"],
         files={**patch(LENGTH=None), "changes.log": RECORD},
         expect=[no_plan(9, "PARSE ERROR: Could not find INI entry LENGTH")], exit=1),
]


# --------------------------------------------------------------------------
# Version 2 lines name their target and patch INI file by absolute paths.

# Runs the program and passes its standard output, then its standard error,
# on with the scratch folder's path shown as "<scratch>".
SCRATCH_NAMED = [sys.executable, "-S", "-c", r"""
import os, subprocess, sys
done = subprocess.run(sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
here = os.getcwd().encode()
for stream, data in ((sys.stdout, done.stdout), (sys.stderr, done.stderr)):
    stream.buffer.write(data.replace(here, b"<scratch>"))
    stream.flush()
sys.exit(done.returncode)
"""]


def v2_line(path, offset, before, after, patch_file="/elsewhere/patch.ini", found="a\tAlpha build",
            installed="b\tBeta build"):
    """A version 2 line laid down by hand; path is absolute."""
    return "\t".join(["v2", "2026-12-24T08:40:00Z", path, patch_file, str(offset), found, installed, before.hex(),
                      after.hex(), "0644", "0644"]) + "\n"


def lay_down_record(*lines):
    """A Do step that writes changes.log, each line given as a function of
    the scratch folder's path."""
    def action(context):
        context.path("changes.log").write_text("".join(make(str(context.scratch)) for make in lines))
    return Do(action)


def patch_in(folder, **keys):
    """The patch files laid down in a folder."""
    return {folder + "/" + name: entry for name, entry in patch(**keys).items()}


CTRL = "t\x01dir"  # a control byte in DEST_MASK's folder part

CASES += [
    # The folder part's control byte is "?" nowhere in the record: --log
    # finds the target, and the block holds.
    Case("record_of_a_folder_with_a_control_byte", binary=CHECK, args=["--answers", "--log", "changes.log", "patch.ini"],
         files={**patch(dest=CTRL + "/*.bin"), CTRL + "/1.bin": b"WXYZ", "answers.txt": "y\nb\n"},
         first=[("vpatcher", "patch.ini", From("answers.txt"), Env(LOG))],
         expect=[out("y\na\n"), err(statuses([
             "holds: " + CTRL + "/1.bin at offset 0: holds b (Beta build) as installed over a (Alpha build): "
             "the plan puts a back"]) + "Plan: 1 menu, 1 install in 1 of 1 target\n")],
         after={CTRL + "/1.bin": b"ABCD", "changes.log": record_pattern(STD, [(CTRL + "/1.bin", 0, 0, 1, W, A)])},
         only="posix"),
    # Recorded with DEST_MASK a/*.bin from the top folder, read back from
    # inside a/ with a patch INI file of its own: the same target by its
    # absolute path, and a warning that the patch INI file is another one.
    Case("record_read_from_another_folder", binary=CHECK,
         args=["-C", "a", "--answers", "--log", "../changes.log", "patch.ini"],
         files={**patch(dest="a/*.bin"), **patch_in("a"), "a/t.bin": b"WXYZ", "a/u.bin": b"WXYZ",
                "answers.txt": "y\nb\nb\n"},
         first=[("vpatcher", "patch.ini", From("answers.txt"), Env(LOG))],
         launcher=SCRATCH_NAMED,
         expect=[out("y\na\na\n"), err(
             "../changes.log:1: warning: recorded with patch INI file <scratch>/patch.ini, not with patch.ini\n"
             "../changes.log:1: holds: t.bin at offset 0: holds b (Beta build) as installed over a (Alpha build): "
             "the plan puts a back\n"
             "../changes.log:2: holds: u.bin at offset 0: holds b (Beta build) as installed over a (Alpha build): "
             "the plan puts a back\n"
             "Plan: 2 menus, 2 installs in 2 of 2 targets\n")],
         after={"a/t.bin": b"ABCD", "a/u.bin": b"ABCD",
                "changes.log": record_pattern(STD, [("a/t.bin", 0, 0, 1, W, A), ("a/u.bin", 0, 0, 1, W, A)])},
         only="posix"),
    # A copy of the installation, changed the same way, is not the one
    # recorded: its block is left, and the plan reverts nothing there.
    Case("record_of_another_installation", binary=CHECK, exit=1, args=["-C", "b", "--answers", "--log", "../changes.log", "patch.ini"],
         files={**patch(), **patch_in("b"), "b/1.bin": b"ABCD", "a/1.bin": b"ABCD"},
         first=[lay_down_record(lambda root: v2_line(root + "/a/1.bin", 0, W, A, root + "/b/patch.ini"))],
         launcher=SCRATCH_NAMED,
         expect=[out("y\nx\n"), err(statuses([
             "not-a-target: <scratch>/a/1.bin at offset 0: not among the files that DEST_MASK *.bin matches now: "
             "left"], log="../changes.log") + "Plan: 1 menu, 0 installs in 0 of 1 target\n")],
         after={"changes.log": Matching(rb".*")}, only="posix"),
    # Records of earlier releases show a designation's control bytes as "?":
    # such a line is of the patch all the same.
    Case("record_version_1_with_a_control_byte_in_a_designation", binary=CHECK,
         args=["--answers", "--log", "changes.log", "patch.ini"],
         files={**patch(variants=(("Alpha\x01build", W), ("Beta build", A))), "1.bin": A,
                "changes.log": "2026-12-24T08:40:00Z\t1.bin\t0\ta\tAlpha?build\tb\tBeta build\t%s\t%s\n"
                % (W.hex(), A.hex())},
         expect=[out("y\na\n"), err(statuses([
             "holds: 1.bin at offset 0: holds b (Beta build) as installed over a (Alpha?build): the plan puts a back"])
             + "Plan: 1 menu, 1 install in 1 of 1 target\n")]),
    # Version 2 edges: an offset far past the end is short; a target gone
    # is missing under its absolute name; a version this program does not
    # know, and a line without its permission bits, are malformed.
    Case("record_version_2_edges", binary=CHECK, exit=1, args=["--answers", "--log", "changes.log", "patch.ini"],
         files={**patch(), "1.bin": b"ABCD", "2.bin": b"WXYZ"},
         first=[lay_down_record(
             lambda root: v2_line(root + "/1.bin", 0, W, A, root + "/patch.ini"),
             lambda root: v2_line(root + "/2.bin", 999999999999999999, W, A, root + "/patch.ini"),
             lambda root: v2_line(root + "/gone.bin", 0, W, A, root + "/patch.ini"),
             lambda root: "v3\t" + v2_line(root + "/1.bin", 0, W, A)[3:],
             lambda root: v2_line(root + "/1.bin", 0, W, A).rsplit("\t", 2)[0] + "\n")],
         launcher=SCRATCH_NAMED,
         expect=[out("y\na\nx\n"), err(statuses([
             "holds: 1.bin at offset 0: holds b (Beta build) as installed over a (Alpha build): the plan puts a back",
             "short: 2.bin at offset 999999999999999999: the file ends before the block does (LENGTH 4): left",
             "missing: <scratch>/gone.bin at offset 0: the target cannot be opened (no such file): left",
             "malformed: version v3 is not one this program reads",
             "malformed: 11 fields separated by tabs, not 13",
         ]) + "Plan: 2 menus, 1 install in 1 of 2 targets\n")],
         after={"changes.log": Matching(rb".*")}, only="posix"),
]
