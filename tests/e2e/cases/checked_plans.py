"""Checked plans as vpatch-check writes them: --plan RULES names the patch
INI file, the folder, a digest of the patch files, every target the run
reaches and every instance it reports there, with a digest of each block and
the action; --log names the blocks that the change record's lines still hold
by their absolute paths, with the bytes and the permission bits to put back,
from any folder, and exits 1 for a line it cannot revert. Each plan is
compared with a model of it, in its text and read back as JSON. The model
writes absolute paths as POSIX forms them: the cases that show them run on
POSIX only."""

import hashlib
import json
import sys
from pathlib import Path

from harness import Case, Do, Env, File, From, Into, Matching, err, out  # noqa: E402
from texts import escape_field, patch  # noqa: E402

# The answer plans' model of a run (instances, rules, record lines), from
# the case file beside this one.
sys.path.insert(0, str(Path(__file__).parent))
import plans  # noqa: E402

CHECK = "vpatch-check"
LOG = plans.LOG
SCRATCH = "<scratch>"

APPLY_COMMENT = ("# A checked plan, made by vpatch-check --plan.\n"
                 "# vpatcher --plan FILE carries it out, once it has found every target as planned.\n")
REVERT_COMMENT = ("# A checked revert plan, made by vpatch-check --log from a change record.\n"
                  "# vpatcher --plan FILE carries it out, once it has found every block as planned.\n")

# Runs the program and passes on its standard output read as one JSON
# document and written out again in one canonical form (or, when it is no
# JSON, what it was), then its standard error; the scratch folder's path
# shows as "<scratch>" in both.
JSON_READ = [sys.executable, "-S", "-c", r"""
import json, os, subprocess, sys
done = subprocess.run(sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
here = os.getcwd()
try:
    text = json.dumps(json.loads(done.stdout.decode("utf-8")), indent=1, sort_keys=True) + "\n"
    text = text.replace(os.fsencode(here).hex(), "<scratch hex>")
    text = text.replace(json.dumps(here)[1:-1], "<scratch>").encode()
except ValueError as error:
    text = done.stdout
sys.stdout.buffer.write(text)
sys.stdout.flush()
sys.stderr.buffer.write(done.stderr.replace(here.encode(), b"<scratch>"))
sys.exit(done.returncode)
"""]


def canonical(document):
    return json.dumps(document, indent=1, sort_keys=True) + "\n"


def as_bytes(data):
    data = plans.data_of(data)
    return data if isinstance(data, bytes) else data.encode("latin-1")


def sha(data):
    return "sha256:" + hashlib.sha256(data).hexdigest()


def field(text):
    return escape_field(text.encode("latin-1")).decode("latin-1")


def patch_digest(p, files):
    """Of the patch INI file, the templates and the mask (its first LENGTH
    bytes, zeros beyond a shorter file), each behind its length."""
    digest = hashlib.sha256()
    mask = as_bytes(p.mask)[:p.length].ljust(p.length, b"\0")
    for part in [as_bytes(files[p.ini]), *(as_bytes(t) for t in p.templates), mask]:
        digest.update(b"%d\n" % len(part) + part)
    return "sha256:" + digest.hexdigest()


def at(folder, path):
    return SCRATCH + "/" + (folder + "/" if folder else "") + path


# --------------------------------------------------------------------------
# The apply plan's model.

def apply_model(p, files, rules, only=None, folder=""):
    """The plan as a dict of the JSON document's members."""
    found = plans.instances(p, files)
    targets, counts = [], {"install": 0, "left": 0, "already": 0}
    for path in p.targets(files):
        data, items = as_bytes(files[path]), []
        for n, (offset, variant) in enumerate([(o, v) for t, o, v in found if t == path], 1):
            block = data[offset:offset + p.length]
            chosen = plans.planned(rules, variant) if only is None or path in only else None
            item = {"offset": offset, "instance": n, "found": p.letter(variant), "designation": p.designations[variant],
                    "block": sha(block), "action": p.letter(chosen), "bytes": block.hex()}
            if chosen is not None:
                item["writes"] = plans.install_over(p, block, chosen).hex()
            counts["left" if chosen is None else "already" if chosen == variant else "install"] += 1
            items.append(item)
        targets.append({"path": at(folder, path), "instances": items})
    return {"format": "vpatcher-plan", "version": 1, "kind": "apply", "patch": at(folder, p.ini),
            "folder": SCRATCH + ("/" + folder if folder else ""), "digest": patch_digest(p, files),
            "rules": rules, "targets": targets, "summary": {**counts, "targets": len(targets)}}


def plan_text(model, comment):
    """The checked plan's text of a model."""
    text = comment + "vpatcher plan 1\nkind\t%s\npatch\t%s\nfolder\t%s\ndigest\t%s\n" % (
        model["kind"], field(model["patch"]), field(model["folder"]), model["digest"])
    if model["kind"] == "apply":
        text += "rules\t%s\n" % field(model["rules"])
    count = 0
    for target in model["targets"]:
        path = field(target["path"])
        text += "target\t%s\n" % path
        for item in target["instances"]:
            text += "\t".join(["instance", path, str(item["offset"]), item["found"], field(item["designation"]),
                               item["block"], item["action"]])
            if item["action"] == "restore":
                text += "\t%s\t%s" % (item["writes"], item["mode"])
            text += "\n"
            count += 1
    return text + "end\t%d\t%d\n" % (len(model["targets"]), count)


def in_folder(folder, files):
    return {folder + "/" + name: entry for name, entry in files.items()}


def apply_cases(name, p, files, rules, only=(), folder="site"):
    """The plan made from inside folder (-C), as text and as JSON, and a
    check that both read back as the same plan."""
    only_set = set(only) or None
    model = apply_model(p, files, rules, only_set, folder)
    laid = in_folder(folder, files)
    args = ["-C", folder, "--plan", rules, p.ini, *only]
    summary = plans.summary(p, files, rules, only_set)
    text = plan_text(model, APPLY_COMMENT)
    return [
        Case(name + "_text", binary=CHECK, args=args, files=laid, launcher=plans.SCRATCH_NAMED, only="posix",
             expect=[out(text), err(summary)]),
        Case(name + "_json", binary=CHECK, args=["--json", *args], files=laid, launcher=JSON_READ, only="posix",
             expect=[out(canonical(model)), err(summary)]),
    ]


def both_read_back(text_name, json_name):
    """A Do step: the text plan and the JSON plan, as vpatch-check wrote
    them into the scratch folder, say the same."""
    def action(context):
        text = context.path(text_name).read_bytes().decode("latin-1")
        document = json.loads(context.path(json_name).read_bytes())
        lines = [line.split("\t") for line in text.splitlines() if line and not line.startswith("#")]
        head = {key: rest[0] for key, *rest in lines if key in ("kind", "patch", "folder", "digest", "rules")}
        assert head["kind"] == document["kind"] and head["digest"] == document["digest"], (head, document)
        assert head["patch"] == field(document["patch"]) and head["folder"] == field(document["folder"])
        targets = [rest[0] for key, *rest in lines if key == "target"]
        assert targets == [field(t["path"]) for t in document["targets"]], (targets, document["targets"])
        instances = [rest for key, *rest in lines if key == "instance"]
        listed = [[field(t["path"]), str(i["offset"]), i["found"], field(i["designation"]), i["block"], i["action"]]
                  + ([i["writes"], i["mode"]] if i["action"] == "restore" else [])
                  for t in document["targets"] for i in t["instances"]]
        assert instances == listed, (instances, listed)
        for t in document["targets"]:
            for i in t["instances"]:
                assert sha(bytes.fromhex(i["bytes"])) == i["block"], i
        assert lines[-1] == ["end", str(len(targets)), str(len(instances))], lines[-1]
    return Do(action)


DEMO, DEMO_PATCH = plans.DEMO, plans.DEMO_PATCH
GENERATED, GENERATED_SINGLE = plans.GENERATED, plans.GENERATED_SINGLE

CASES = [
    *apply_cases("demo", DEMO_PATCH, DEMO, "a=c,*=b"),
    *apply_cases("demo_one_target", DEMO_PATCH, DEMO, "*=c", only=("install/viewer.bin",)),
    *apply_cases("generated_swap", plans.generated_patch(True), GENERATED, "a=b,b=a"),
    # c=c installs what is there already: "already" in the summary.
    *apply_cases("generated_already", plans.generated_patch(True), GENERATED, "*=c,c=c,b=x"),
    *apply_cases("generated_first_instance_only", plans.generated_patch(False), GENERATED_SINGLE, "*=b,b=c"),
    # The text and the JSON document of one plan read back as the same plan.
    Case("text_and_json_agree", binary=CHECK, args=["--answers", "--plan", "a=b,b=a", "demo.ini"], files=GENERATED,
         first=[(CHECK, "--plan", "a=b,b=a", "demo.ini", Into("plan.vpp")),
                (CHECK, "--json", "--plan", "a=b,b=a", "demo.ini", Into("plan.json")),
                both_read_back("plan.vpp", "plan.json")],
         expect=[out(plans.plan_text(plans.generated_patch(True), GENERATED, "a=b,b=a")),
                 err(plans.summary(plans.generated_patch(True), GENERATED, "a=b,b=a"))],
         after={"plan.vpp": Matching(rb"# A checked plan.*end\t6\t\d+\n"),
                "plan.json": Matching(rb'\{\n  "format": "vpatcher-plan",.*\n\}\n')}),
]


# --------------------------------------------------------------------------
# Names the plan escapes: a tab in a target's name, a backslash in a
# designation, a byte that is no UTF-8 (JSON: the text as code points and
# its bytes in a "Hex" member).

ODD = {**patch(variants=(("Alpha\\build", b"WXYZ"), ("Beta \xe9", b"ABCD")), dest="t/*.bin"),
       "t/tab\tname.bin": b"..WXYZ", "t/\udcff.bin": b"ABCD"}
ODD_DIGEST = "sha256:" + hashlib.sha256(b"".join(
    b"%d\n" % len(part) + part for part in [as_bytes(ODD["patch.ini"]), b"WXYZ", b"ABCD", bytes(4)])).hexdigest()
ODD_SUMMARY = ("t/tab?name.bin\n  at offset 2 (1st instance): found a (Alpha\\build), install b (Beta \xe9)\n"
               "t/\xff.bin\n  at offset 0 (1st instance): found b (Beta \xe9), leave it (x)\n"
               "Plan: 2 menus, 1 install in 1 of 2 targets\n")

CASES += [
    Case("names_escaped_in_the_text", binary=CHECK, args=["--plan", "a=b", "patch.ini"], files=ODD,
         launcher=plans.SCRATCH_NAMED, only="posix",
         expect=[out(APPLY_COMMENT + "vpatcher plan 1\nkind\tapply\npatch\t<scratch>/patch.ini\n"
                     "folder\t<scratch>\ndigest\t" + ODD_DIGEST + "\nrules\ta=b\n"
                     "target\t<scratch>/t/tab\\tname.bin\n"
                     "instance\t<scratch>/t/tab\\tname.bin\t2\ta\tAlpha\\\\build\t" + sha(b"WXYZ") + "\tb\n"
                     "target\t<scratch>/t/\xff.bin\n"
                     "instance\t<scratch>/t/\xff.bin\t0\tb\tBeta \xe9\t" + sha(b"ABCD") + "\tx\n"
                     "end\t2\t2\n"), err(ODD_SUMMARY)]),
    Case("names_escaped_in_json", binary=CHECK, args=["--json", "--plan", "a=b", "patch.ini"], files=ODD,
         launcher=JSON_READ, only="posix",
         expect=[out(canonical({
             "format": "vpatcher-plan", "version": 1, "kind": "apply", "patch": "<scratch>/patch.ini",
             "folder": "<scratch>", "digest": ODD_DIGEST, "rules": "a=b",
             "targets": [
                 {"path": "<scratch>/t/tab\tname.bin", "instances": [
                     {"offset": 2, "instance": 1, "found": "a", "designation": "Alpha\\build", "block": sha(b"WXYZ"),
                      "action": "b", "bytes": b"WXYZ".hex(), "writes": b"ABCD".hex()}]},
                 # Not UTF-8: each byte as the code point of its number, and the bytes.
                 {"path": "<scratch>/t/\xff.bin", "pathHex": "<scratch hex>" + b"/t/\xff.bin".hex(), "instances": [
                     {"offset": 0, "instance": 1, "found": "b", "designation": "Beta \xe9",
                      "designationHex": "42657461" + "20e9", "block": sha(b"ABCD"), "action": "x",
                      "bytes": b"ABCD".hex()}]}],
             "summary": {"install": 1, "left": 1, "already": 0, "targets": 2}})), err(ODD_SUMMARY)]),
    # The patch INI file in a folder of its own: the plan names it there,
    # and the folder the run starts in, where its other files are read.
    Case("patch_file_in_another_folder", binary=CHECK, args=["--plan", "a=b", "conf/patch.ini"],
         files={**{("conf/" + n if n == "patch.ini" else n): e for n, e in patch().items()}, "1.bin": b"WXYZ"},
         launcher=plans.SCRATCH_NAMED, only="posix",
         expect=[out(plan_text({**apply_model(plans.STD, {**patch(), "1.bin": b"WXYZ"}, "a=b"),
                                "patch": "<scratch>/conf/patch.ini"}, APPLY_COMMENT)),
                 err(plans.summary(plans.STD, {**patch(), "1.bin": b"WXYZ"}, "a=b"))]),
    # Nothing matches: a plan of no target.
    Case("no_target", binary=CHECK, args=["--plan", "*=b", "patch.ini"], files=patch(), launcher=plans.SCRATCH_NAMED,
         only="posix",
         expect=[out(APPLY_COMMENT + "vpatcher plan 1\nkind\tapply\npatch\t<scratch>/patch.ini\nfolder\t<scratch>\n"
                     "digest\t" + patch_digest(plans.STD, patch()) + "\nrules\t*=b\nend\t0\t0\n"),
                 err("DEST_MASK *.bin matches no file: the plan only confirms\n"
                     "Plan: 0 menus, 0 installs in 0 of 0 targets\n")]),
    # A mask shorter than LENGTH counts as zeros beyond its end, as the run
    # loads it; one longer counts by its first LENGTH bytes.
    *[Case("digest_of_a_mask_" + label, binary=CHECK, args=["--plan", "*=b", "patch.ini"],
           files={**patch(mask=mask), "1.bin": b"WXYZ"}, launcher=plans.SCRATCH_NAMED, only="posix",
           expect=[out(plan_text(apply_model(plans.STD, {**patch(), "1.bin": b"WXYZ"}, "*=b"), APPLY_COMMENT)),
                   err(plans.summary(plans.STD, {**patch(), "1.bin": b"WXYZ"}, "*=b"))])
      for label, mask in (("shorter_than_length", b"\0\0"), ("longer_than_length", b"\0\0\0\0\1\1"))],
]


# --------------------------------------------------------------------------
# Patch files that change while the plan is made: a mask that is the
# program's own /proc/self/io, whose counts of bytes read grow with every
# read, so that each load of it differs from the one before. Without a
# target only the loads before and after the run meet; with one, each
# search loads it anew.

def proc_io_skip():
    try:
        with open("/proc/self/io", "rb") as io:
            return None if io.read(6) == b"rchar:" else "/proc/self/io does not count the bytes read"
    except OSError:
        return "needs Linux's /proc/self/io"


MOVING_MASK = patch(variants=(("Alpha build", b"A" * 32), ("Beta build", b"B" * 32)), mask=False,
                    mask_name="/proc/self/io")
CHANGED_UNDER_IT = [err("vpatch-check: no plan: the patch INI file, a template or the mask changed while the "
                        "plan was made\n")]

CASES += [
    Case("no_plan_when_the_mask_changes_" + label, binary=CHECK, args=["--plan", "*=b", "patch.ini"],
         files={**MOVING_MASK, **targets}, expect=CHANGED_UNDER_IT, exit=1, only="posix", skip=proc_io_skip(),
         not_emulated="the emulator's /proc/self/io counts its own reads")
    for label, targets in (("without_a_target", {}), ("between_searches", {"1.bin": bytes(40), "2.bin": bytes(40)}))
]
