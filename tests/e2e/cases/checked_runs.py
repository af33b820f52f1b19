"""Runs without the dialogue: vpatcher --rules and --plan, with their
preflight (a stale plan, a target that cannot be written), all or nothing
over several targets (a failure at the third of five, a kill between two),
revert plans that give back bytes and permission bits, and the exit
statuses and summary lines that tell "done", "nothing to do" and "refused"
apart."""

import hashlib
import os
import subprocess

from harness import Case, Do, File, Matching, err, out
from texts import ALPHA, BETA, analysing, banner, complete, not_found, patch, record_line, report, TITLE

PLAN = "plan.vpp"
# Plans laid down by the cases hold the scratch folder's POSIX paths: the
# cases that carry one out run on POSIX only.


def surveyed(designation, path, offset, instance=1):
    return [analysing(path), report(designation, path, offset, instance)]


def head():
    return [banner(), out(TITLE + "\n\n")]


def done(installed, left=0, already=0):
    word = "Done" if installed else "Nothing to do"
    return out(f"\n{word}: {installed} installed, {left} left, {already} already as planned\n")


def inserted(designation, path):
    return out(f"Inserting {designation} into {path}\nPatch succeeded\n")


def put_back(path):
    return out(f"Put back {path}: the run installs all of its blocks or none\n")


def refused(line):
    return err(line + "\nPlan refused; nothing written\n")


def digest(data: bytes) -> str:
    return "sha256:" + hashlib.sha256(data).hexdigest()


def patch_digest(root, ini="patch.ini", templates=("t0.tpl", "t1.tpl"), mask="m.msk", length=4) -> str:
    whole = b""
    for name in (ini, *templates):
        data = (root / name).read_bytes()
        whole += str(len(data)).encode() + b"\n" + data
    data = (root / mask).read_bytes()[:length].ljust(length, b"\0")
    return digest(whole + str(len(data)).encode() + b"\n" + data)


def lay_plan(targets, kind="apply", rules="a=b", change=None, length=4, ini="patch.ini", where=""):
    """A `first` step writing the plan that vpatch-check would make now:
    targets maps each target (relative) to its instances, (offset, found
    letter, designation, action); for a revert, action is (bytes, mode).
    change(root) spoils the files after the plan is made."""
    def action(context):
        root = context.scratch / where if where else context.scratch
        lines = ["vpatcher plan 1", f"kind\t{kind}", f"patch\t{root / ini}", f"folder\t{root}",
                 f"digest\t{patch_digest(root, ini)}"]
        if kind == "apply":
            lines.append(f"rules\t{rules}")
        count = 0
        for name, instances in targets.items():
            path = root / name
            lines.append(f"target\t{path}")
            data = path.read_bytes() if instances else b""
            for offset, letter, designation, act in instances:
                block = digest(data[offset:offset + length])
                if kind == "revert":
                    act = f"restore\t{act[0].hex()}\t0{act[1]:o}"
                lines.append(f"instance\t{path}\t{offset}\t{letter}\t{designation}\t{block}\t{act}")
                count += 1
        lines.append(f"end\t{len(targets)}\t{count}")
        (root / PLAN).write_text("# a plan\n" + "\n".join(lines) + "\n")
        if change:
            change(root)
    return Do(action)


def write(name, data, mode=None):
    def change(root):
        (root / name).write_bytes(data)
        if mode is not None:
            os.chmod(root / name, mode)
    return change


# An installation: 1.bin holds Alpha twice, 2.bin Beta, 3.bin (read-only)
# Alpha, 4.bin nothing.
INSTALL = {**patch(dest="*.bin", multi="YES"),
           "1.bin": b"..WXYZ..WXYZ", "2.bin": b"ABCD..", "3.bin": File(b"....WXYZ", mode=0o444),
           "4.bin": b"none"}
ALL_BETA = {"1.bin": b"..ABCD..ABCD", "3.bin": File(b"....ABCD", mode=0o644)}
INSTALL_PLAN = {"1.bin": [(2, "a", ALPHA, "b"), (8, "a", ALPHA, "b")], "2.bin": [(0, "b", BETA, "b")],
                "3.bin": [(4, "a", ALPHA, "b")], "4.bin": []}
PLANNED = Matching(rb"# a plan\n.*")


def survey():
    return [surveyed(ALPHA, "1.bin", 2), surveyed(ALPHA, "1.bin", 8, 2), analysing("1.bin"),
            complete("1.bin"), surveyed(BETA, "2.bin", 0), analysing("2.bin"), complete("2.bin"),
            surveyed(ALPHA, "3.bin", 4), analysing("3.bin"), complete("3.bin"), analysing("4.bin"),
            not_found("4.bin")]


def installs():
    return [inserted(BETA, "1.bin"), inserted(BETA, "1.bin"), inserted(BETA, "3.bin")]


def stale(name, change, line, targets=INSTALL_PLAN, surveyed=survey, title=TITLE):
    return Case(name, files=INSTALL, first=[lay_plan(targets, change=change)], args=["--plan", PLAN],
                expect=lambda: [banner(), out(title + "\n\n"), surveyed() if surveyed else [], refused(line)],
                exit=2,
                after={PLAN: PLANNED, **({} if change is None else CHANGED.get(name, {}))}, only="posix")


# What each stale case's change leaves.
CHANGED = {
    "new_file_not_in_the_plan": {"0.bin": b"xx"},
    "changed_block": {"2.bin": b"WXYZ.."},
    "changed_template": {"t1.tpl": b"ABCE"},
    "other_patch": {"patch.ini": Matching(rb".*TITLE=Other.*", 0o644)},
}

OTHER_TITLE = patch(dest="*.bin", multi="YES", title="Other")["patch.ini"].encode()
LOG = {"VPATCHER_LOG": "changes.log"}
FIVE = {**patch(dest="*.bin"), **{f"{n}.bin": b"WXYZ" for n in range(1, 6)}}


def killed_between(context):
    """A run of five blocks killed once its first is durable: the first
    target holds the new block, its rollback record and the run's marker
    wait for the next run."""
    run = subprocess.run(context.command("vpatcher_faulty", "--rules", "a=b", "patch.ini"), cwd=context.scratch,
                         env={**context.env, "VPATCHER_FAULTS": "kill-between"}, capture_output=True)
    assert run.returncode == 137, run
    assert (context.scratch / "1.bin").read_bytes() == b"ABCD"
    assert (context.scratch / "1.bin.vpatcher-rollback").exists()


def record_of_install(root):
    """The change record an earlier installation of Beta over 1.bin's
    first block and 3.bin's block left, and what the revert plan of it
    says: bytes and permission bits as they were."""
    return {"1.bin": [(2, "b", BETA, (b"WXYZ", 0o644))], "3.bin": [(4, "b", BETA, (b"WXYZ", 0o444))]}


def usage(fault):
    return err(f"vpatcher: {fault}\nUsage: vpatcher PATCH.INI\n       vpatcher [--dry-run] --plan PLAN\n"
               "       vpatcher [--dry-run] --rules RULES PATCH.INI\n")

CASES = [
    Case("rules_install_in_every_folder", files=INSTALL, args=["--rules", "a=b", "patch.ini"],
         expect=[head(), survey(), installs(), done(3, left=1)], after=ALL_BETA, only="posix"),
    Case("rules_again_nothing_to_do", files={**INSTALL, **ALL_BETA}, args=["--rules", "a=b,b=b", "patch.ini"],
         expect=lambda: [head(), surveyed(BETA, "1.bin", 2), surveyed(BETA, "1.bin", 8, 2),
                         analysing("1.bin"), complete("1.bin"), surveyed(BETA, "2.bin", 0),
                         analysing("2.bin"), complete("2.bin"), surveyed(BETA, "3.bin", 4),
                         analysing("3.bin"), complete("3.bin"), analysing("4.bin"), not_found("4.bin"),
                         done(0, already=4)], only="posix"),
    Case("dry_run_writes_nothing", files=INSTALL, args=["--dry-run", "--rules", "a=b", "patch.ini"],
         expect=[head(), survey(),
                 out("\nPreflight passed: 3 to install, 1 left, 0 already as planned; nothing written\n")],
         only="posix"),
    Case("plan_carried_out", files=INSTALL, first=[lay_plan(INSTALL_PLAN)], args=["--plan", PLAN],
         expect=[head(), survey(), installs(), done(3, already=1)], after={**ALL_BETA, PLAN: PLANNED},
         only="posix"),
    Case("plan_of_leaving_only", files=INSTALL,
         first=[lay_plan({name: [(o, f, d, "x") for o, f, d, _ in i] for name, i in INSTALL_PLAN.items()})],
         args=["--plan", PLAN], expect=[head(), survey(), done(0, left=4)], after={PLAN: PLANNED}, only="posix"),
    # A stale plan is refused before anything is written.
    stale("new_file_not_in_the_plan", write("0.bin", b"xx"), "0.bin: not in the plan",
          surveyed=lambda: [analysing("0.bin"), not_found("0.bin"), survey()]),
    stale("changed_block", write("2.bin", b"WXYZ.."), "2.bin: plan expects Beta build at 0, found Alpha build",
          surveyed=lambda: [survey()[:4], surveyed(ALPHA, "2.bin", 0), survey()[5:]]),
    stale("planned_target_gone", None, "5.bin: in the plan, but not among the files that DEST_MASK matches",
          targets={**INSTALL_PLAN, "5.bin": []}),
    stale("designations_differ", None, "1.bin: plan expects Old name at 8, found Alpha build (the designations differ)",
          targets={**INSTALL_PLAN, "1.bin": [(2, "a", ALPHA, "b"), (8, "a", "Old name", "b")]}),
    stale("one_instance_more", None, "1.bin: plan expects no more instances, found Alpha build at 8",
          targets={**INSTALL_PLAN, "1.bin": [(2, "a", ALPHA, "b")]}),
    stale("changed_template", write("t1.tpl", b"ABCE"),
          "patch.ini: the patch INI file, a template or the mask is not as it was when the plan was made",
          surveyed=None),
    stale("other_patch", write("patch.ini", OTHER_TITLE),
          "patch.ini: the patch INI file, a template or the mask is not as it was when the plan was made",
          surveyed=None, title="Other"),
    # A target this user may not make writable (as a user who does not own
    # it) is refused in the preflight; nothing is written anywhere.
    Case("target_not_writable", files=INSTALL, binary="vpatcher_faulty", env={"VPATCHER_FAULTS": "deny-read-only"},
         args=["--rules", "a=b", "patch.ini"],
         expect=[head(), survey(), refused("3.bin: cannot be written (permission denied)")], exit=2,
         only="posix"),
    # A failure at the third block puts the first two back.
    Case("failure_at_the_third_puts_all_back",
         files={**patch(dest="*.bin"), **{f"{n}.bin": b"WXYZ" for n in range(1, 6)}},
         binary="vpatcher_faulty", env={"VPATCHER_FAULTS": "third-write"}, args=["--rules", "a=b", "patch.ini"],
         expect=[head(), [surveyed(ALPHA, f"{n}.bin", 0) for n in range(1, 6)], inserted(BETA, "1.bin"),
                 inserted(BETA, "2.bin"), out("Inserting Beta build into 3.bin\n"), put_back("2.bin"),
                 put_back("1.bin"), err("Unable to write file 3.bin\n")], exit=2),
    # A kill between two blocks: the next run puts the first back before
    # its search, then installs all five.
    Case("killed_between_two_targets_put_back_by_the_next_run", files=FIVE, first=[Do(killed_between)],
         args=["--rules", "a=b", "patch.ini"],
         expect=[head(), out("Restored 1.bin after an interrupted installation\n"),
                 [surveyed(ALPHA, f"{n}.bin", 0) for n in range(1, 6)],
                 [inserted(BETA, f"{n}.bin") for n in range(1, 6)], done(5)],
         after={f"{n}.bin": b"ABCD" for n in range(1, 6)}, state_files=1, only="posix"),
    # Every block of the run gets its line, in one piece, and a record that
    # refuses it puts them all back.
    Case("record_gets_every_line", files=INSTALL, env=LOG, args=["--rules", "a=b", "patch.ini"],
         expect=[head(), survey(), installs(), done(3, left=1)],
         after={**ALL_BETA, "changes.log": Matching(
             record_line("1.bin", 2, ("a", ALPHA), ("b", BETA), b"WXYZ", b"ABCD") +
             record_line("1.bin", 8, ("a", ALPHA), ("b", BETA), b"WXYZ", b"ABCD") +
             record_line("3.bin", 4, ("a", ALPHA), ("b", BETA), b"WXYZ", b"ABCD", modes=(0o444, 0o644)))},
         only="posix"),
    Case("record_refusing_the_lines_puts_all_back", files=INSTALL, env={**LOG, "VPATCHER_FAULTS": "log-write"},
         binary="vpatcher_faulty", args=["--rules", "a=b", "patch.ini"],
         expect=[head(), survey(), installs(), put_back("3.bin"), put_back("1.bin"), put_back("1.bin"),
                 err("Unable to write log file changes.log; nothing written\n")], exit=2,
         after={"changes.log": b""}, only="posix"),
    # A revert plan puts back the exact bytes and the permission bits.
    Case("revert_plan_gives_back_bytes_and_bits",
         files={**INSTALL, "1.bin": b"..ABCD..WXYZ", "3.bin": File(b"....ABCD", mode=0o755)},
         first=[lay_plan(record_of_install(None), kind="revert")], args=["--plan", PLAN],
         expect=[head(), analysing("1.bin", 0), report(BETA, "1.bin", 2), analysing("3.bin", 0),
                 report(BETA, "3.bin", 4), inserted(ALPHA, "1.bin"),
                 inserted(ALPHA, "3.bin"), done(2)],
         after={"1.bin": b"..WXYZ..WXYZ", "3.bin": File(b"....WXYZ", mode=0o444), PLAN: PLANNED},
         only="posix"),
    # Command lines and plans that are not what a run needs.
    *[Case(f"usage_{label}", files=INSTALL, args=args, expect=[banner(), usage(fault)], exit=3)
      for label, args, fault in (
          ("plan_and_rules", ["--plan", PLAN, "--rules", "a=b"], "--plan and --rules cannot be combined"),
          ("rules_without_patch", ["--rules", "a=b"], "--rules needs a PATCH.INI"),
          ("plan_with_patch", ["--plan", PLAN, "patch.ini"], "--plan takes no PATCH.INI: the plan names it"),
          ("dry_run_alone", ["--dry-run", "patch.ini"], "--dry-run needs --plan or --rules"),
          ("bad_rules", ["--rules", "a=q", "patch.ini"], None),
      ) if fault],
    Case("damaged_plan", files={**INSTALL, PLAN: "vpatcher plan 1\nkind\tapply\nend\t0\t0\n"}, args=["--plan", PLAN],
         expect=[banner(), err("Unable to use plan plan.vpp: line 3: expected \"patch\" and a path\n")], exit=2),
    Case("missing_plan", files=INSTALL, args=["--plan", "none.vpp"],
         expect=[banner(), err("Unable to use plan none.vpp: it cannot be opened (no such file)\n")],
         exit=2, only="posix"),
    # A dry run puts back nothing, not even what a killed run left: it
    # says so and refuses.
    Case("dry_run_leaves_an_interrupted_run_alone", files=FIVE, first=[Do(killed_between)],
         args=["--dry-run", "--rules", "a=b", "patch.ini"],
         expect=[head(), surveyed(ALPHA, "1.bin", 0)[0:1], refused(
             "1.bin: an interrupted installation waits to be put back, which a dry run does not do")],
         exit=2, after={"1.bin": b"ABCD", "1.bin.vpatcher-rollback": Matching(rb"vpatcher rollback 2\n.*")},
         state_files=1, only="posix"),
    # The plan holds each block's digest, variable positions included: a
    # variable byte changed since is a block the plan was not made over.
    Case("variable_byte_changed", files={**patch(mask=b"\0\0\0\1"), "1.bin": b"..WXYQ.."},
         first=[lay_plan({"1.bin": [(2, "a", ALPHA, "b")]}, change=write("1.bin", b"..WXYR.."))],
         args=["--plan", PLAN],
         expect=[head(), surveyed(ALPHA, "1.bin", 2),
                 refused("1.bin: the block at 2 is not the one the plan was made over")],
         exit=2, after={"1.bin": b"..WXYR..", PLAN: PLANNED}, only="posix"),
    # An instance the plan expects that is gone.
    Case("planned_instance_gone", files={**INSTALL, "1.bin": b"..WXYZ..WXY."},
         first=[lay_plan(INSTALL_PLAN, change=write("1.bin", b"..WXYZ..WXY."))], args=["--plan", PLAN],
         expect=[head(), surveyed(ALPHA, "1.bin", 2), analysing("1.bin"), complete("1.bin"), survey()[4:],
                 refused("1.bin: plan expects Alpha build at 8, found none")],
         exit=2, after={PLAN: PLANNED}, only="posix"),
    # A revert plan whose block changed since it was made.
    Case("revert_plan_over_a_changed_block", files={**INSTALL, "1.bin": b"..ABCD..WXYZ"},
         first=[lay_plan({"1.bin": [(2, "b", BETA, (b"WXYZ", 0o644))]}, kind="revert",
                         change=write("1.bin", b"..ABCE..WXYZ"))],
         args=["--plan", PLAN],
         expect=[head(), analysing("1.bin", 0), refused("1.bin: the block at 2 is not the one the plan was made over")],
         exit=2,
         after={"1.bin": b"..ABCE..WXYZ", PLAN: PLANNED}, only="posix"),
    # Two blocks of a revert plan that overlap: the first one's bytes change
    # a variable byte of the second, which is then not the block the plan
    # holds. The first goes back.
    Case("revert_plan_of_overlapping_blocks", files={**patch(mask=b"\0\1\1\1"), "1.bin": b"..AAAA.."},
         first=[lay_plan({"1.bin": [(2, "b", BETA, (b"AAQQ", 0o644)), (3, "b", BETA, (b"AZZZ", 0o644))]},
                         kind="revert")],
         args=["--plan", PLAN],
         expect=[head(), analysing("1.bin", 0), report(BETA, "1.bin", 2), report(BETA, "1.bin", 3, 2),
                 inserted(BETA, "1.bin"), put_back("1.bin"),
                 err("File 1.bin changed since it was analysed; nothing written\n")],
         exit=2, after={PLAN: PLANNED}, only="posix"),
    # The run works in the plan's folder, wherever it is started.
    Case("plan_carried_out_from_another_folder",
         files={**{"site/" + name: entry for name, entry in INSTALL.items()}, "1.bin": b"WXYZ"},
         first=[lay_plan(INSTALL_PLAN, where="site")], args=["--plan", "site/" + PLAN],
         expect=[head(), survey(), installs(), done(3, already=1)],
         after={"site/1.bin": ALL_BETA["1.bin"], "site/3.bin": ALL_BETA["3.bin"], "site/" + PLAN: PLANNED},
         only="posix"),
    # A plan that names a variant the patch does not have picks no template.
    Case("plan_names_a_variant_beyond_nr_files", files=INSTALL,
         first=[lay_plan({**INSTALL_PLAN, "3.bin": [(4, "a", ALPHA, "j")]})], args=["--plan", PLAN],
         expect=[head(), refused("3.bin: the plan names variant j, beyond NR_FILES 2")], exit=2,
         after={PLAN: PLANNED}, only="posix"),
]
