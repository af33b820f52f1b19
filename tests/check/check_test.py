#!/usr/bin/env python3
"""Runs one case of check_cases.py: vpatch-check on the case's patch, for
people and as JSON, and then vpatcher on the same patch (answering "y", then
"x" to every menu), and checks that the two agree.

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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_cases import CASES, Special  # noqa: E402

PATCH = "p.ini"
SKIPPED = 77
REPORT = re.compile(r"\n\n\nThe (.*) was found inside (.*)\n at offset (\d+) \((\d+)(?:st|nd|rd|th) instance\)")


def lay_out(folder, case):
    if case.ini is not None:
        with open(os.path.join(folder, PATCH), "wb") as f:
            f.write(case.ini.encode("latin-1") if isinstance(case.ini, str) else case.ini)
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
    return [(i["designation"], t["path"], i["offset"], i["instance"])
            for t in report["targets"] for i in t["instances"] if i["reported"]]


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
        tag = "%s:%d: error: " % (PATCH, case.stop_line) if case.stop_line else "%s: error: " % PATCH
        failures.expect(tag in human, "the text names no error on line %r" % case.stop_line)
    for severity, line, text in case.findings:
        found = [f for f in report["findings"]
                 if f["severity"] == severity and f["line"] == line and text in f["message"]]
        failures.expect(found, "no %s finding on line %r with %r" % (severity, line, text))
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
        node = report
        for part in key.split("."):
            node = (node[int(part)] if isinstance(node, list) and int(part) < len(node)
                    else node.get(part) if isinstance(node, dict) else None)
        failures.expect(node == value, "%s is %r, expected %r" % (key, node, value))
    # The text for people carries the same findings and entries as the JSON.
    for finding in report["findings"]:
        failures.expect(finding["message"] in human, "the text lacks the finding %r" % finding["message"])
    failures.expect(len(re.findall(r"^  line \d+: ", human, re.M)) == len(report["entries"]),
                    "the text lists another number of entries than the JSON")
    verdict = ("Verdict: the run would proceed" if run_outcome["proceeds"]
               else "Verdict: the run would stop with exit code %d: %s" % (run_outcome["exitCode"], run_outcome["message"]))
    failures.expect(verdict in human, "the text lacks %r" % verdict)


def check_agreement(report, status, vpatcher, folder, failures):
    """vpatcher on the same patch ends as the check said it would."""
    answers = b"y\n" + b"x\n" * (len(reported_instances(report)) + 3)
    result = run([vpatcher, PATCH], folder, answers)
    run_outcome = report["run"]
    code = result.returncode
    failures.expect(code == run_outcome["exitCode"],
                    "vpatcher exit code %d, the check predicted %d" % (code, run_outcome["exitCode"]))
    failures.expect((status == 0) == (code == 0) and (status == 1) == (code in (2, 5, 9)),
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
        human = run([checker, PATCH] + case.args, folder)
        as_json = run([checker, "--json", PATCH] + case.args, folder)
        failures.expect(snapshot(folder) == before, "vpatch-check changed a file")
        failures.expect(human.returncode == case.status,
                        "exit status %d, expected %d" % (human.returncode, case.status))
        failures.expect(as_json.returncode == human.returncode, "--json changes the exit status")
        failures.expect(human.stderr == b"" and as_json.stderr == b"", "vpatch-check wrote on stderr")
        try:
            report = json.loads(as_json.stdout.decode("utf-8"))
        except ValueError as error:
            failures.append("not one JSON document: %s" % error)
            return failures
        failures.expect(report["exitStatus"] == human.returncode, "exitStatus in the JSON differs")
        failures.expect("\n." not in human.stdout.decode("latin-1"), "progress marks in the output")
        check_report(case, report, human.stdout.decode("latin-1"), failures)
        if case.compare:
            check_agreement(report, human.returncode, vpatcher, folder, failures)
        if failures:
            print(human.stdout.decode("latin-1"))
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
        print("\n".join(case.name for case in CASES))
        return 0
    case = next(c for c in CASES if c.name == options.case)
    if case.only not in (None, options.os):
        print("skipped: a case for %s only" % case.only)
        return SKIPPED
    failures = run_case(case, os.path.abspath(options.checker), os.path.abspath(options.vpatcher))
    if failures is None:
        return SKIPPED
    if failures:
        print("FAILED %s:" % case.name, *failures, sep="\n  ")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
