#!/usr/bin/env python3
"""Runs vpatcher on the bundled example, so that the README's demo keeps working.

Answers: confirm, install Professional over core.bin, leave editor.bin,
leave the first instance in viewer.bin and install Enterprise over the second.
With --checker, vpatch-check must find nothing to say about the example
patch itself: its one finding is the note on help.bin, which holds no block
by design.
"""
import argparse
import json
import os
import shlex
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "examples"))
import make_example  # noqa: E402


def check_patch(checker, launcher):
    with tempfile.TemporaryDirectory() as folder:
        make_example.main(folder)
        run = subprocess.run([*launcher, checker, "--json", "demo.ini"], cwd=folder,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    findings = json.loads(run.stdout)["patches"][0]["findings"] if run.returncode == 0 else None
    if (findings is None or len(findings) != 1 or findings[0]["line"] is not None
            or "install/help.bin" not in findings[0]["message"]):
        print(run.stdout.decode(errors="replace"), run.stderr.decode(errors="replace"))
        print("FAILED: vpatch-check exits with %d and finds %s in the example patch, not only the note on"
              " help.bin" % (run.returncode, findings))
        return 1
    return 0


def main(binary, launcher=(), crlf=False, checker=None):
    if checker and check_patch(checker, launcher):
        return 1
    with tempfile.TemporaryDirectory() as folder:
        make_example.main(folder)
        before = {n: open(os.path.join(folder, "install", n), "rb").read()
                  for n in os.listdir(os.path.join(folder, "install"))}
        run = subprocess.run([*launcher, binary, "demo.ini"], cwd=folder, input=b"y\nb\nx\nx\nc\n",
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        out = run.stdout.decode()
        failures = []
        if crlf:
            # A Windows console program ends every line with CR LF.
            if out.count("\n") != out.count("\r\n"):
                failures.append("a line end without CR")
            out = out.replace("\r\n", "\n")
        expected = [
            "The Standard edition was found inside install/core.bin\n at offset 4096 (1st instance)",
            "Inserting Professional edition into install/core.bin\nPatch succeeded",
            "The Professional edition was found inside install/editor.bin\n at offset 12345 (1st instance)",
            "Template not found in install/help.bin",
            "The Standard edition was found inside install/viewer.bin\n at offset 9000 (2nd instance)",
            "Inserting Enterprise edition into install/viewer.bin\nPatch succeeded",
            "Patching complete for file install/viewer.bin",
        ]
        failures += [text for text in expected if text not in out]
        if run.returncode != 0:
            failures.append("exit code %d" % run.returncode)
        after = {n: open(os.path.join(folder, "install", n), "rb").read() for n in before}
        core = bytearray(before["core.bin"])
        core[4096:4128] = make_example.block(1, before["core.bin"][4104:4108], before["core.bin"][4118:4120])
        viewer = bytearray(before["viewer.bin"])
        viewer[9000:9032] = make_example.block(2, before["viewer.bin"][9008:9012], before["viewer.bin"][9022:9024])
        wanted = dict(before, **{"core.bin": bytes(core), "viewer.bin": bytes(viewer)})
        failures += ["%s differs" % n for n in before if after[n] != wanted[n]]
        if failures:
            print(out)
            print("FAILED:", *failures, sep="\n  ")
            return 1
    return 0


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--launcher", default="", help="command that runs the binary, such as wine")
    parser.add_argument("--crlf", action="store_true", help="the binary ends lines with CR LF")
    parser.add_argument("--checker", help="vpatch-check, which must find nothing in the example patch")
    args = parser.parse_args()
    sys.exit(main(args.binary, shlex.split(args.launcher), args.crlf, args.checker))
