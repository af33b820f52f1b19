#!/usr/bin/env python3
"""Runs one case of check_cases.py: vpatch-check on the case's patch, for
people and as JSON, and then vpatcher on the same patch (answering "y", then
"x" to every menu), and checks that the two agree. The cases of several
patch files in one call run vpatch-check alone.

Usage: check_test.py --list
       check_test.py --checker PATH --vpatcher PATH [--os posix|windows] CASE

A case that cannot be set up here (another system's files, or a permission
denial that the system does not make, as for root) ends with exit status 77,
which CTest counts as skipped.
"""
import argparse
import json
import os
import re
import shlex
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from check_cases import CASES, SEVERAL, Special  # noqa: E402

PATCH = "p.ini"
REFERENCE = os.path.join(HERE, "..", "..", "docs", "vpatch-check.md")


def documented_codes():
    """The finding codes that the reference lists, with their severities."""
    codes = {}
    with open(REFERENCE, encoding="utf-8") as f:
        for line in f:
            match = re.match(r"^\| `([a-z0-9-]+)` \| ([a-z, ]+) \|", line)
            if match:
                codes[match.group(1)] = set(match.group(2).replace(" ", "").split(","))
    return codes


def raw(node, key):
    """A text of the JSON document as the bytes it stands for, read as
    Latin-1: those of its "Hex" member when it has one, else its UTF-8."""
    if node.get(key + "Hex") is not None:
        return bytes.fromhex(node[key + "Hex"]).decode("latin-1")
    return node[key].encode("utf-8").decode("latin-1")
SKIPPED = 77
REPORT = re.compile(r"\n\n\nThe (.*) was found inside (.*)\n at offset (\d+) \((\d+)(?:st|nd|rd|th) instance\)")


def write_patch(path, ini):
    with open(path, "wb") as f:
        f.write(ini.encode("latin-1") if isinstance(ini, str) else ini)


def lay_out(folder, case):
    if getattr(case, "ini", None) is not None:
        write_patch(os.path.join(folder, PATCH), case.ini)
    for name, ini in getattr(case, "patches", {}).items():
        os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
        write_patch(os.path.join(folder, name), ini)
    for name, content in case.files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if isinstance(content, Special):
            content.make(path)
            continue
        data, mode = content if isinstance(content, tuple) else (content, 0o644)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, mode)


def denial_missing(case, folder):
    """A file that the case needs unreadable, but that opens here."""
    for name in case.unreadable:
        try:
            with open(os.path.join(folder, name), "rb"):
                return name
        except PermissionError:
            pass
    return None


def snapshot(folder):
    """Every file below folder: its bytes and permission bits (FIFOs, links
    and unreadable files by what they are)."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            info = os.lstat(path)
            if stat.S_ISREG(info.st_mode) and info.st_mode & stat.S_IRUSR:
                with open(path, "rb") as f:
                    content = f.read()
            elif stat.S_ISLNK(info.st_mode):
                content = "link to " + os.readlink(path)
            else:
                content = stat.S_IFMT(info.st_mode)
            files[os.path.relpath(path, folder)] = (content, stat.S_IMODE(info.st_mode))
    return files


# How the programs are started (for example through Wine), and whether they
# end their lines with CR LF, as Windows console programs do.
LAUNCHER = []
CRLF = False


def run(command, folder, stdin=b""):
    result = subprocess.run(LAUNCHER + command, cwd=folder, input=stdin, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=120)
    if CRLF:
        result.stdout = result.stdout.replace(b"\r\n", b"\n")
        result.stderr = result.stderr.replace(b"\r\n", b"\n")
    return result


class Failures(list):
    def expect(self, condition, message):
        if not condition:
            self.append(message)


def check_cli(case, checker, folder, failures):
    result = run([checker] + case.args, folder)
    out, err = result.stdout.decode("latin-1"), result.stderr.decode("latin-1")
    failures.expect(result.returncode == case.status, "exit status %d, expected %d" % (result.returncode, case.status))
    for text in case.stdout:
        failures.expect(text in out, "stdout lacks %r" % text)
    for text in case.stderr:
        failures.expect(text in err, "stderr lacks %r" % text)
    if case.status == 2:
        failures.expect(out == "", "a usage error writes nothing on stdout")


def reported_instances(report):
    return [(raw(i, "designation"), raw(t, "path"), i["offset"], i["instance"])
            for t in report["targets"] for i in t["instances"] if i["reported"]]


def finding_line(finding, patch):
    """A finding as the text for people shows it."""
    where = "%s:%d" % (patch, finding["line"]) if finding["line"] else patch
    return "  %s: %s[%s]: %s" % (where, finding["severity"], finding["code"], raw(finding, "message"))


def check_findings_shape(report, human, failures):
    """Every finding has a documented code of its severity, its key and file,
    and the same line in the text for people."""
    codes = documented_codes()
    lines = set(human.splitlines())
    for finding in report["findings"]:
        failures.expect(finding["severity"] in codes.get(finding["code"], ()),
                        "the code %r of a %s is not in the reference" % (finding["code"], finding["severity"]))
        failures.expect("key" in finding and "file" in finding, "the finding %r lacks its key or file" % finding)
        shown = finding_line(finding, raw(report, "patch"))
        failures.expect(shown in lines, "the text lacks the line %r" % shown)


def select(node, key):
    """The value at a dotted path of the JSON document, or None."""
    for part in key.split("."):
        node = (node[int(part)] if isinstance(node, list) and int(part) < len(node)
                else node.get(part) if isinstance(node, dict) else None)
    return node


def check_report(case, report, human, failures):
    run_outcome = report["run"]
    if case.stop:
        stops_at = report["patchSet"]["stopsAt"]
        failures.expect(stops_at is not None and stops_at["key"] == case.stop,
                        "stops at %r, expected %s" % (stops_at, case.stop))
        failures.expect(run_outcome["message"] == "PARSE ERROR: Could not find INI entry " + case.stop,
                        "run message %r" % run_outcome["message"])
    if case.file_error:
        failures.expect(run_outcome["stop"] == "file-error" and run_outcome["message"] == case.file_error,
                        "run %r, expected the file error %r" % (run_outcome, case.file_error))
    if case.stop_line is not None:
        failures.expect((run_outcome["line"] or 0) == case.stop_line,
                        "the stop names line %r, expected %r" % (run_outcome["line"], case.stop_line))
        tag = "%s:%d: error[" % (PATCH, case.stop_line) if case.stop_line else "%s: error[" % PATCH
        failures.expect(tag in human, "the text names no error on line %r" % case.stop_line)
    for severity, code, line, text in case.findings:
        found = [f for f in report["findings"] if f["severity"] == severity and f["code"] == code
                 and f["line"] == line and text in raw(f, "message")]
        failures.expect(found, "no %s[%s] finding on line %r with %r" % (severity, code, line, text))
        where = "%s:%d" % (PATCH, line) if line else PATCH
        shown = [t for t in human.splitlines() if t.startswith("  %s: %s[%s]: " % (where, severity, code)) and text in t]
        failures.expect(shown, "the text has no line %s: %s[%s] with %r" % (where, severity, code, text))
    if case.clean:
        loud = [f for f in report["findings"] if f["severity"] != "note"]
        failures.expect(not loud, "unexpected findings: %r" % loud)
    for line, fate, extra in case.entries:
        found = [e for e in report["entries"] if e["line"] == line and fate in (e.get("fate"), e["kind"])
                 and all(e.get(k) == v for k, v in extra.items())]
        failures.expect(found, "no entry on line %d that is %s with %r" % (line, fate, extra))
    if case.instances is not None:
        failures.expect(reported_instances(report) == case.instances,
                        "instances %r, expected %r" % (reported_instances(report), case.instances))
    for key, value in case.json.items():
        node = select(report, key)
        failures.expect(node == value, "%s is %r, expected %r" % (key, node, value))
    for text in case.human:
        failures.expect(text in human, "the text lacks %r" % text)
    # The text for people carries the same findings and entries as the JSON.
    check_findings_shape(report, human, failures)
    failures.expect(len(re.findall(r"^  line \d+: ", human, re.M)) == len(report["entries"]),
                    "the text lists another number of entries than the JSON")
    verdict = ("Verdict: the run would proceed" if run_outcome["proceeds"]
               else "Verdict: the run would stop with exit code 2 at the first target (none here)"
               if run_outcome["atFirstTarget"]
               else "Verdict: the run would stop with exit code %d: %s" % (run_outcome["exitCode"], run_outcome["message"]))
    failures.expect(verdict in human, "the text lacks %r" % verdict)


def check_agreement(case, report, status, vpatcher, folder, failures):
    """vpatcher on the same patch ends as the check said it would. The check
    fails where vpatcher stops, and also where it would stop elsewhere (an
    error found) or, with --strict, where a warning is found."""
    answers = b"y\n" + b"x\n" * (len(reported_instances(report)) + 3)
    result = run([vpatcher, PATCH], folder, answers)
    run_outcome = report["run"]
    code = result.returncode
    if run_outcome["atFirstTarget"]:
        # No target here: vpatcher ends as without a fault, which the check
        # says would stop it at the first target.
        failures.expect(code == 0 and status == 1 and not report["targets"],
                        "vpatcher exit code %d, check status %d, for a patch that stops at the first target"
                        % (code, status))
        return
    failures.expect(code == run_outcome["exitCode"],
                    "vpatcher exit code %d, the check predicted %d" % (code, run_outcome["exitCode"]))
    severities = [f["severity"] for f in report["findings"]]
    fails = code in (2, 5, 9) or "error" in severities or ("--strict" in case.options and "warning" in severities)
    failures.expect(code in (0, 2, 5, 9) and status == (1 if fails else 0),
                    "vpatch-check exit status %d disagrees with vpatcher exit code %d" % (status, code))
    err = result.stderr.decode("latin-1")
    if not run_outcome["proceeds"]:
        failures.expect(run_outcome["message"] in err,
                        "vpatcher's stderr %r lacks the predicted %r" % (err, run_outcome["message"]))
    else:
        found = [(m.group(1), m.group(2), int(m.group(3)), int(m.group(4)))
                 for m in REPORT.finditer(result.stdout.decode("latin-1"))]
        failures.expect(found == reported_instances(report),
                        "vpatcher reported %r, the check %r" % (found, reported_instances(report)))


def check_installation(case, report, vpatcher, folder, failures):
    """--show-bytes: what vpatcher writes when the first reported instance
    is answered with the case's letter is what the check showed for it."""
    target = next(t for t in report["targets"] if any(i["reported"] for i in t["instances"]))
    instance = next(i for i in target["instances"] if i["reported"])
    answers = b"y\n" + case.install.encode() + b"\n" + b"x\n" * len(reported_instances(report))
    result = run([vpatcher, PATCH], folder, answers)
    failures.expect(result.returncode == 0, "vpatcher installing %s exits with %d" % (case.install, result.returncode))
    path = os.path.join(folder, os.fsdecode(raw(target, "path").encode("latin-1")))
    with open(path, "rb") as f:
        f.seek(instance["offset"])
        written = f.read(len(instance["block"]) // 2)
    shown = bytes.fromhex(instance["installs"][case.install]["bytes"])
    failures.expect(written == shown, "vpatcher wrote %s, the check showed %s" % (written.hex(), shown.hex()))


def run_case(case, checker, vpatcher):
    failures = Failures()
    with tempfile.TemporaryDirectory() as folder:
        lay_out(folder, case)
        readable = denial_missing(case, folder)
        if readable:
            print("skipped: %s opens here in spite of its permission bits" % readable)
            return None
        if case.cli:
            check_cli(case, checker, folder, failures)
            return failures
        before = snapshot(folder)
        # The check is started above the folder that it is told to check as
        # with -C; vpatcher then runs in that folder.
        where, options = folder, case.options
        if case.directory:
            options = ["-C", case.directory] + options
            where = os.path.join(folder, case.directory)
        human = run([checker] + options + [PATCH] + case.args, folder)
        as_json = run([checker, "--json"] + options + [PATCH] + case.args, folder)
        failures.expect(snapshot(folder) == before, "vpatch-check changed a file")
        failures.expect(human.returncode == case.status,
                        "exit status %d, expected %d" % (human.returncode, case.status))
        failures.expect(as_json.returncode == human.returncode, "--json changes the exit status")
        failures.expect(human.stderr == b"" and as_json.stderr == b"", "vpatch-check wrote on stderr")
        try:
            document = json.loads(as_json.stdout.decode("utf-8"))
        except ValueError as error:
            failures.append("not one JSON document: %s" % error)
            return failures
        # One patch file or several: the same shape.
        failures.expect(document.get("schema") == 2 and len(document.get("patches", [])) == 1,
                        "not {\"schema\": 2, \"patches\": [one]}")
        failures.expect(document.get("exitStatus") == human.returncode, "exitStatus in the JSON differs")
        report = document["patches"][0]
        failures.expect(list(document)[-1] == "exitStatus", "exitStatus is not the document's last member")
        failures.expect("\n." not in human.stdout.decode("latin-1"), "progress marks in the output")
        check_report(case, report, human.stdout.decode("latin-1"), failures)
        if case.compare:
            check_agreement(case, report, human.returncode, vpatcher, where, failures)
        if case.install and not failures:
            check_installation(case, report, vpatcher, where, failures)
        if failures:
            print(human.stdout.decode("latin-1"))
    return failures


def run_several(case, checker):
    """Several patch files in one call: the human and the JSON output."""
    failures = Failures()
    with tempfile.TemporaryDirectory() as folder:
        lay_out(folder, case)
        human = run([checker] + case.args, folder)
        as_json = run([checker, "--json"] + case.args, folder)
        failures.expect(human.returncode == case.status,
                        "exit status %d, expected %d" % (human.returncode, case.status))
        failures.expect(as_json.returncode == human.returncode, "--json changes the exit status")
        failures.expect(human.stderr == b"" and as_json.stderr == b"", "vpatch-check wrote on stderr")
        try:
            document = json.loads(as_json.stdout.decode("utf-8"))
        except ValueError as error:
            failures.append("not one JSON document: %s" % error)
            return failures
        text = human.stdout.decode("latin-1")
        failures.expect(document.get("schema") == 2, "no \"schema\": 2 in the document")
        failures.expect(document.get("exitStatus") == human.returncode, "exitStatus in the JSON differs")
        for patch in document.get("patches", []):
            check_findings_shape(patch, text, failures)
        failures.expect(document["exitStatus"] == max(p["exitStatus"] for p in document["patches"]),
                        "the document's exitStatus is not the worst of its patches'")
        for key, value in case.json.items():
            node = select(document, key)
            failures.expect(node == value, "%s is %r, expected %r" % (key, node, value))
        for text_shown in case.human:
            failures.expect(text_shown in text, "the text lacks %r" % text_shown)
        for text_shown in case.not_human:
            failures.expect(text_shown not in text, "the text has %r" % text_shown)
        if failures:
            print(text)
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--checker")
    parser.add_argument("--vpatcher")
    parser.add_argument("--launcher", default="", help="command that starts the programs, such as wine")
    parser.add_argument("--crlf", action="store_true", help="the programs end their lines with CR LF")
    parser.add_argument("--os", choices=("posix", "windows"), default="posix",
                        help="the system the programs are built for")
    parser.add_argument("case", nargs="?")
    options = parser.parse_args()
    LAUNCHER[:] = shlex.split(options.launcher)
    global CRLF
    CRLF = options.crlf
    if options.list:
        print("\n".join(case.name for case in CASES + SEVERAL))
        return 0
    case = next(c for c in CASES + SEVERAL if c.name == options.case)
    if case.only not in (None, options.os):
        print("skipped: a case for %s only" % case.only)
        return SKIPPED
    if case in SEVERAL:
        failures = run_several(case, os.path.abspath(options.checker))
    else:
        failures = run_case(case, os.path.abspath(options.checker), os.path.abspath(options.vpatcher))
    if failures is None:
        return SKIPPED
    if failures:
        print("FAILED %s:" % case.name, *failures, sep="\n  ")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
