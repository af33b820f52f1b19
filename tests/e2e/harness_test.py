#!/usr/bin/env python3
"""Shows that the harness fails a case for each kind of wrong expectation,
so that a passing suite means something. Runs the real program.

    harness_test.py VPATCHER
"""

import sys

sys.dont_write_bytecode = True

import os  # noqa: E402
from pathlib import Path  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parent))

from harness import (BROKEN_PIPE, CLOSED, Case, Config, Do, File, ScratchFile, Send, Wait, flatten, out,  # noqa: E402
                     run_case, to_bytes)
from texts import ALPHA, BETA, banner, hit, installed, opening, patch, usage  # noqa: E402


def problems_of(config, **fields):
    return "\n".join(run_case(Case(name="self_test", group="harness", **fields), config))


def main() -> int:
    config = Config(binaries={"vpatcher": os.path.abspath(sys.argv[1])}, crlf=False)
    folder = {**patch(), "t.bin": b"..WXYZ.."}
    good = dict(files=folder, stdin="y\nb\n", expect=[opening(), hit(ALPHA, "t.bin", 2), installed(BETA, "t.bin")],
                after={"t.bin": b"..ABCD.."})
    checks = [
        ("a correct case passes", good, None),
        ("wrong exit code", {**good, "exit": 2}, "exit code 0, expected 2"),
        ("wrong text", {**good, "expect": [opening(), hit(ALPHA, "t.bin", 3), installed(BETA, "t.bin")]},
         "stdout differs"),
        ("streams swapped in order only", dict(args=[], expect=[usage(), banner()], exit=3),
         "stdout+stderr differs"),
        ("text on the wrong stream", dict(args=[], expect=[banner(), out(usage().text)], exit=3), "stderr differs"),
        ("file content", {**good, "after": {"t.bin": b"..WXYZ.."}}, "t.bin: 8 bytes"),
        ("permission bits", {**good, "after": {"t.bin": File(b"..ABCD..", 0o600)}}, "has mode 0644, expected 0600"),
        ("a file left behind", {**good, "dialogue": [Send("y\n"), Wait("x: Do nothing\n"),
                                                     Do(lambda c: c.path("extra").write_bytes(b"")), Send("b\n")],
                                "stdin": b""}, "unexpected regular file extra"),
        # The program really starts with the stream closed, or on a dead pipe:
        # what it writes there is not seen.
        ("a closed standard output", {**good, "streams": {"stdout": CLOSED}}, "stdout differs"),
        ("a closed standard input", {**good, "stdin": b"", "streams": {"stdin": CLOSED}}, "exit code 7, expected 0"),
        ("a broken pipe on standard output", {**good, "streams": {"stdout": BROKEN_PIPE}},
         "exit code -13, expected 0"),
        # A file as the stream: its bytes are what the program read or wrote.
        ("standard input from a file", {**good, "stdin": b"", "files": {**folder, "in.txt": b"y\nx\n"},
                                        "streams": {"stdin": ScratchFile("in.txt")}}, "stdout differs"),
        ("standard output into a file", {**good, "expect": [], "streams": {"stdout": ScratchFile("out.txt")},
                                         "after": {**good["after"], "out.txt": b"".join(
                                             to_bytes(s.text) for s in flatten(good["expect"]))[1:]}},
         "out.txt: "),
        ("text that never appears", {**good, "dialogue": [Send("y\n"), Wait("no such text")], "stdin": b"",
                                     "timeout": 5}, "'no such text' never appeared"),
    ]
    failures = 0
    for title, fields, wanted in checks:
        found = problems_of(config, **fields)
        ok = (not found) if wanted is None else (wanted in found)
        if title.startswith("streams swapped"):  # only the merged text may tell
            ok = ok and not any(line.startswith(("stdout differs", "stderr differs")) for line in found.splitlines())
        print(("ok   " if ok else "FAIL ") + title)
        if not ok:
            failures += 1
            print("  problems reported:\n  " + (found.replace("\n", "\n  ") or "(none)"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
