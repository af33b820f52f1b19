"""Checked revert plans: vpatch-check --log FILE PATCH.INI names every block
that a line of the change record still holds by the target's absolute path,
with the bytes and the permission bits it held before the first change of
it, so that the working folder does not matter; a line it cannot revert
(missing, changed, other patch, short...) makes the exit status 1, the plan
printed all the same; lines of earlier releases hold no permission bits: the
target's own are planned, with a warning."""

import sys
from pathlib import Path

from harness import Case, Env, File, From, Into, Matching, err, out  # noqa: E402
from texts import patch  # noqa: E402

# The checked plans' model, from the case file beside this one.
sys.path.insert(0, str(Path(__file__).parent))
import checked_plans as checked  # noqa: E402
plans = checked.plans

CHECK = "vpatch-check"
LOG = plans.LOG
W, A, G = b"WXYZ", b"ABCD", b"GGGG"


def revert_model(p, files, lines, folder=""):
    """The revert plan of record lines (path, offset, found, chosen, before,
    after), each of its own block, over files as they were before them: the
    permission bits of each target as they were before its first change."""
    blocks, already = {}, 0
    for path, offset, found, chosen, before, after in lines:
        if before == after:
            already += 1
            continue
        blocks.setdefault(path, []).append(
            {"offset": offset, "found": p.letter(chosen), "designation": p.designations[chosen],
             "block": checked.sha(after), "action": "restore", "bytes": after.hex(), "writes": before.hex(),
             "mode": "0%o" % plans.mode_of(files[path])})
    targets = []
    for path in sorted(blocks, key=lambda name: name.encode("latin-1")):
        items = sorted(blocks[path], key=lambda item: item["offset"])
        for n, item in enumerate(items, 1):
            item["instance"] = n
        targets.append({"path": checked.at("", path), "instances": items})
    return {"format": "vpatcher-plan", "version": 1, "kind": "revert",
            "patch": checked.at(folder, p.ini), "folder": checked.SCRATCH + ("/" + folder if folder else ""),
            "digest": checked.patch_digest(p, files), "targets": targets,
            "summary": {"install": sum(len(t["instances"]) for t in targets), "left": 0, "already": already,
                        "targets": len(targets)}}


def holds(p, lines, log="changes.log"):
    """The statuses of record lines that all hold, by absolute paths."""
    text = ""
    for n, (path, offset, found, chosen, before, after) in enumerate(lines, 1):
        text += "%s:%d: " % (log, n)
        if before == after:
            text += ("no-change: <scratch>/%s at offset %d: holds %s (%s) as installed, the bytes it held before: "
                     "nothing to revert\n" % (path, offset, p.letter(chosen), p.designations[chosen]))
        else:
            text += ("holds: <scratch>/%s at offset %d: holds %s (%s) as installed over %s (%s): the plan puts %s "
                     "back\n" % (path, offset, p.letter(chosen), p.designations[chosen], p.letter(found),
                                 p.designations[found], p.letter(found)))
    return text


def put_back(count, targets, left=0):
    text = "Plan: %d block%s put back in %d target%s" % (count, "" if count == 1 else "s", targets,
                                                        "" if targets == 1 else "s")
    if left:
        text += "; %d line%s be reverted" % (left, " cannot" if left == 1 else "s cannot")
    return text + "\n"


def revert_cases(name, p, files, rules):
    """An installation changed by the dialogue with the record on, then
    --log's plan from the installation's folder (text and JSON) and from a
    folder of its own with a copy of the patch files (-C)."""
    answers = plans.plan_text(p, files, rules)
    _, after, lines = plans.run(p, files, answers.splitlines()[1:])
    assert lines
    first = [(CHECK, "--answers", "--plan", rules, p.ini, Into("answers.txt")),
             ("vpatcher", p.ini, From("answers.txt"), Env(LOG))]
    changed = {**after, "answers.txt": answers, "changes.log": plans.record_pattern(p, lines)}
    model = revert_model(p, files, lines)
    statuses = holds(p, lines)
    summary = put_back(model["summary"]["install"], model["summary"]["targets"])
    # The patch files copied into "elsewhere", where DEST_MASK matches nothing.
    copies = {"elsewhere/" + n: e for n, e in files.items() if n == p.ini or n.startswith("templates/")}
    elsewhere = revert_model(p, files, lines, "elsewhere")
    warned = ("../changes.log:1: warning: recorded with patch INI file <scratch>/%s, not with %s\n" % (p.ini, p.ini) +
              holds(p, lines, "../changes.log"))
    return [
        Case(name + "_text", binary=CHECK, args=["--log", "changes.log", p.ini], files=files, first=first,
             launcher=plans.SCRATCH_NAMED, only="posix",
             expect=[out(checked.plan_text(model, checked.REVERT_COMMENT)),
                                                   err(statuses + summary)], after=changed),
        Case(name + "_json", binary=CHECK, args=["--json", "--log", "changes.log", p.ini], files=files, first=first,
             launcher=checked.JSON_READ, only="posix",
             expect=[out(checked.canonical(model)), err(statuses + summary)],
             after=changed),
        Case(name + "_from_another_folder", binary=CHECK, args=["-C", "elsewhere", "--log", "../changes.log", p.ini],
             files={**files, **copies}, first=first, launcher=plans.SCRATCH_NAMED, only="posix",
             expect=[out(checked.plan_text(elsewhere, checked.REVERT_COMMENT)), err(warned + summary)],
             after=changed),
    ]


# A read-only target among them: 0555 before, 0755 once installed; the plan
# puts 0555 back.
GENERATED = {**plans.GENERATED}
GENERATED["install/t1.bin"] = File(plans.data_of(GENERATED["install/t1.bin"]), 0o555)
GENERATED_SINGLE = {**plans.GENERATED_SINGLE}
GENERATED_SINGLE["install/t0.bin"] = File(plans.data_of(GENERATED_SINGLE["install/t0.bin"]), 0o555)

CASES = [
    *revert_cases("generated", plans.generated_patch(True), GENERATED, "a=b,b=a,c=c"),
    *revert_cases("generated_first_instance_only", plans.generated_patch(False), GENERATED_SINGLE, "*=c"),
]


# --------------------------------------------------------------------------
# Records laid down by hand over the standard patch, with Gamma (c, GGGG).

THREE = patch(variants=(("Alpha build", W), ("Beta build", A), ("Gamma build", G)), multi="YES")
THREE_PATCH = plans.Patch(["Alpha build", "Beta build", "Gamma build"], [W, A, G], bytes(4), "", True,
                          "Demo patch 1.2", "patch.ini")
DIGEST = checked.patch_digest(THREE_PATCH, THREE)


def v2(path, offset, before, after, found="a\tAlpha build", installed="b\tBeta build", modes=("0555", "0755")):
    return lambda root: plans.v2_line(root + "/" + path, offset, before, after, root + "/patch.ini", found,
                                      installed).rsplit("\t", 2)[0] + "\t%s\t%s\n" % modes


def revert_text(*targets):
    """The revert plan over THREE: targets as (path, [(offset, found, block, before, mode)])."""
    text = checked.REVERT_COMMENT + ("vpatcher plan 1\nkind\trevert\npatch\t<scratch>/patch.ini\nfolder\t<scratch>\n"
                                     "digest\t%s\n" % DIGEST)
    count = 0
    for path, items in targets:
        text += "target\t<scratch>/%s\n" % path
        for offset, found, block, before, mode in items:
            variant = ord(found) - ord("a")
            text += "instance\t<scratch>/%s\t%d\t%s\t%s\t%s\trestore\t%s\t%s\n" % (
                path, offset, found, THREE_PATCH.designations[variant], checked.sha(block), before.hex(), mode)
            count += 1
    return text + "end\t%d\t%d\n" % (len(targets), count)


def statuses(lines, log="changes.log"):
    return "".join("%s:%d: %s\n" % (log, n, text) for n, text in enumerate(lines, 1))


REASONS = [
    v2("1.bin", 4, W, A),                       # 1 holds: put back with 0555
    v2("gone.bin", 0, W, A),                    # 2 missing
    v2("2.bin", 0, W, A),                       # 3 changed
    v2("3.bin", 0, W, A, found="a\tAlpha edition"),  # 4 other patch
    v2("4.bin", 2, W, A),                       # 5 short
    v2("5.bin", 0, W, A),                       # 6 undone: holds WXYZ again
]
REASON_FILES = {**THREE, "1.bin": File(b"....ABCD", 0o755), "2.bin": b"WQYZ", "3.bin": A, "4.bin": A,
                "5.bin": W}
REASON_STATUSES = statuses([
    "holds: <scratch>/1.bin at offset 4: holds b (Beta build) as installed over a (Alpha build): the plan puts a back",
    "missing: <scratch>/gone.bin at offset 0: the target cannot be opened (no such file): left",
    "changed: <scratch>/2.bin at offset 0: holds neither what was installed nor what it held before: left",
    'other-patch: <scratch>/3.bin at offset 0: recorded for another patch: variant a is "Alpha build" here, '
    'not "Alpha edition"',
    "short: <scratch>/4.bin at offset 2: the file ends before the block does (LENGTH 4): left",
    "undone: <scratch>/5.bin at offset 0: holds the bytes it held before again: nothing to revert",
]) + put_back(1, 1, left=4)

# One block changed twice: a to b (0555 to 0755), then b to c. The plan puts
# back the bytes and the bits from before the first change.
CHAIN = [v2("1.bin", 0, W, A), v2("1.bin", 0, A, G, found="b\tBeta build", installed="c\tGamma build",
                                  modes=("0755", "0755"))]

CASES += [
    Case("reasons_it_cannot_revert", binary=CHECK, args=["--log", "changes.log", "patch.ini"], files=REASON_FILES,
         first=[plans.lay_down_record(*REASONS)], launcher=plans.SCRATCH_NAMED, exit=1, only="posix",
         expect=[out(revert_text(("1.bin", [(4, "b", A, W, "0555")]))), err(REASON_STATUSES)],
         after={"changes.log": Matching(rb".*")}),
    Case("reasons_it_cannot_revert_json", binary=CHECK, args=["--json", "--log", "changes.log", "patch.ini"],
         files=REASON_FILES, first=[plans.lay_down_record(*REASONS)], launcher=checked.JSON_READ, exit=1,
         only="posix",
         expect=[out(checked.canonical({
             "format": "vpatcher-plan", "version": 1, "kind": "revert", "patch": "<scratch>/patch.ini",
             "folder": "<scratch>", "digest": DIGEST,
             "targets": [{"path": "<scratch>/1.bin", "instances": [
                 {"offset": 4, "instance": 1, "found": "b", "designation": "Beta build", "block": checked.sha(A),
                  "action": "restore", "bytes": A.hex(), "writes": W.hex(), "mode": "0555"}]}],
             "summary": {"install": 1, "left": 4, "already": 1, "targets": 1}})), err(REASON_STATUSES)],
         after={"changes.log": Matching(rb".*")}),
    Case("chain_put_back_to_before_its_first_change", binary=CHECK, args=["--log", "changes.log", "patch.ini"],
         files={**THREE, "1.bin": File(G, 0o755)}, first=[plans.lay_down_record(*CHAIN)],
         launcher=plans.SCRATCH_NAMED, only="posix",
         expect=[out(revert_text(("1.bin", [(0, "c", G, W, "0555")]))), err(statuses([
             "superseded: <scratch>/1.bin at offset 0: line 2 changed the same block again",
             "holds: <scratch>/1.bin at offset 0: holds c (Gamma build) as line 2 installed it: the plan puts "
             "a (Alpha build) back, found before line 1"]) + put_back(1, 1))],
         after={"changes.log": Matching(rb".*")}),
    # Lines of earlier releases: the target by the name the run shows, its
    # permission bits as they are now, and a warning that says so.
    Case("version_1_lines_keep_the_bits_of_now", binary=CHECK, args=["--log", "changes.log", "patch.ini"],
         files={**THREE, "1.bin": File(b"ABCD..ABCD", 0o640), "2.bin": A,
                "changes.log": plans.record_text(THREE_PATCH, [("1.bin", 0, 0, 1, W, A), ("1.bin", 6, 0, 1, W, A),
                                                               ("2.bin", 0, 0, 1, W, A)])},
         launcher=plans.SCRATCH_NAMED, only="posix",
         expect=[out(revert_text(("1.bin", [(0, "b", A, W, "0640"), (6, "b", A, W, "0640")]),
                                 ("2.bin", [(0, "b", A, W, "0644")]))), err(
             "changes.log:1: warning: no permission bits recorded (a line of an earlier release): the plan gives "
             "1.bin those it has now, 0640\n"
             "changes.log:1: holds: 1.bin at offset 0: holds b (Beta build) as installed over a (Alpha build): "
             "the plan puts a back\n"
             "changes.log:2: holds: 1.bin at offset 6: holds b (Beta build) as installed over a (Alpha build): "
             "the plan puts a back\n"
             "changes.log:3: warning: no permission bits recorded (a line of an earlier release): the plan gives "
             "2.bin those it has now, 0644\n"
             "changes.log:3: holds: 2.bin at offset 0: holds b (Beta build) as installed over a (Alpha build): "
             "the plan puts a back\n" + put_back(3, 2))]),
    # An empty record: an empty plan, nothing to revert.
    Case("empty_record", binary=CHECK, args=["--log", "changes.log", "patch.ini"], files={**THREE, "changes.log": ""},
         launcher=plans.SCRATCH_NAMED, only="posix", expect=[out(revert_text()), err(put_back(0, 0))]),
    # The patch files must load for the plan's digest, here as anywhere.
    Case("no_plan_without_the_templates", binary=CHECK, args=["--log", "changes.log", "patch.ini"],
         files={**{n: e for n, e in THREE.items() if n != "t2.tpl"}, "changes.log": ""}, exit=1,
         expect=[err("vpatch-check: no plan: the run would stop with exit code 2:\n"
                     "unable to open file t2.tpl for input\n")]),
]


# --------------------------------------------------------------------------
# The whole way and back with vpatcher --plan: plan, carry out with the
# record on, --log (from the installation's folder, or from a folder of its
# own), carry out the revert plan. Every byte and every permission bit is
# as it was laid down (the harness compares them all); vpatcher's own
# output is its cases' concern.

QUIET = ["sh", "-c", '"$@" > /dev/null', "sh"]


def round_trip(name, p, files, rules, where=None):
    log = ["--log", "changes.log", p.ini] if where is None else ["-C", where, "--log", "../changes.log", p.ini]
    copies = {} if where is None else {where + "/" + n: e for n, e in files.items()
                                       if n == p.ini or n.startswith("templates/")}
    return Case(name, files={**files, **copies}, args=["--plan", "revert.vpp"], launcher=QUIET, env=LOG,
                first=[(CHECK, "--plan", rules, p.ini, Into("plan.vpp")),
                       ("vpatcher", "--plan", "plan.vpp", Env(LOG)),
                       (CHECK, *log, Into("revert.vpp"))],
                after={"plan.vpp": Matching(rb"# A checked plan.*"), "revert.vpp": Matching(rb"# A checked revert.*"),
                       "changes.log": Matching(rb"(v2\t[^\n]*\n)+")},
                only="posix")


CASES += [
    # install/viewer.bin is read-only and holds two instances.
    round_trip("round_trip", plans.DEMO_PATCH, plans.DEMO, "*=c"),
    round_trip("round_trip_reverted_from_another_folder", plans.DEMO_PATCH, plans.DEMO, "a=b,b=c",
               where="elsewhere"),
    round_trip("round_trip_first_instance_only", plans.generated_patch(False), GENERATED_SINGLE, "*=b,b=c"),
    # Several blocks of one target in one run, each with its own rollback record.
    round_trip("round_trip_generated", plans.generated_patch(True), GENERATED, "*=c"),
]
