#!/usr/bin/env python3
"""A run of several blocks (vpatcher --rules) killed at every system call from
its first lock on: afterwards, once the next run has been over the targets,
either every block of the run is new and recorded, or every target holds its
old bytes and permission bits again.

Usage: group_kill_test.py VPATCHER
Exits with 77 (skipped) where strace cannot trace here."""

import os
import shutil
import subprocess
import sys
import tempfile

from crash_test import calls_of, kill_points, report, strace_works

# 1.bin holds two blocks, each with its rollback record (slots 0 and 1).
TARGETS = {"1.bin": (b"..WXYZ..WXYZ", 0o444), "2.bin": (b"WXYZ", 0o644), "3.bin": (b"....WXYZ", 0o600)}
INSTALLED = {"1.bin": b"..ABCD..ABCD", "2.bin": b"ABCD", "3.bin": b"....ABCD"}
BLOCKS = 4
PATCH = {"patch.ini": b"[TITLE=Kill test]\n[NR_FILES=2]\n[LENGTH=4]\n[DEST_MASK=*.bin]\n[MULTI_INST=YES]\n"
                      b"[DESIG0=Old]\n[FILE0=t0.tpl]\n[DESIG1=New]\n[FILE1=t1.tpl]\n[RFILE=m.msk]\n",
         "t0.tpl": b"WXYZ", "t1.tpl": b"ABCD", "m.msk": bytes(4)}


class Scene:
    def __init__(self, vpatcher):
        self.vpatcher = vpatcher
        self.root = tempfile.mkdtemp(prefix="vpatcher-group-kill-")
        self.folder = os.path.join(self.root, "install")
        self.state = os.path.join(self.root, "state")
        self.env = dict(os.environ, VPATCHER_LOG="changes.log", XDG_STATE_HOME=self.state,
                        ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        self.env.pop("VPATCHER_FAULTS", None)

    def lay(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.state, ignore_errors=True)
        os.makedirs(self.folder)
        os.makedirs(self.state)
        for name, data in PATCH.items():
            with open(os.path.join(self.folder, name), "wb") as file:
                file.write(data)
        for name, (data, mode) in TARGETS.items():
            path = os.path.join(self.folder, name)
            with open(path, "wb") as file:
                file.write(data)
            os.chmod(path, mode)

    def run(self, rules, prefix=()):
        return subprocess.run([*prefix, self.vpatcher, "--rules", rules, "patch.ini"], cwd=self.folder,
                              env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)

    def check_after(self, label):
        """The next run, which installs nothing, over what the kill left."""
        problems = []
        result = self.run("*=x")
        if result.returncode != 0:
            problems.append(f"the next run exited with {result.returncode}: {result.stdout.decode(errors='replace')}")
        states = {}
        for name, (old, mode) in TARGETS.items():
            path = os.path.join(self.folder, name)
            data = open(path, "rb").read()
            bits = os.stat(path).st_mode & 0o7777
            if data == old and bits == mode:
                states[name] = "old"
            elif data == INSTALLED[name]:
                states[name] = "new"
            else:
                states[name] = f"{data!r} mode {bits:o}"
        kinds = set(states.values())
        if len(kinds) != 1 or not kinds <= {"old", "new"}:
            problems.append(f"the targets are not all old or all new: {states}")
        if kinds == {"new"}:
            record = open(os.path.join(self.folder, "changes.log"), "rb").read() \
                if os.path.exists(os.path.join(self.folder, "changes.log")) else b""
            lines = record.count(b"\n")
            if lines != BLOCKS:
                problems.append(f"every block is new, but the change record holds {lines} lines")
        left = [n for n in os.listdir(self.folder) if ".vpatcher-rollback" in n]
        for folder, _, files in os.walk(self.state):
            left += [f for f in files if ".vpatcher-rollback" in f]
        if left:
            problems.append(f"rollback records left: {left}")
        return [f"{label}: {p}" for p in problems]


def main():
    vpatcher = os.path.abspath(sys.argv[1])
    if not strace_works():
        print("strace cannot trace here: skipped")
        return 77
    scene = Scene(vpatcher)
    try:
        scene.lay()
        log = os.path.join(scene.root, "all-calls")
        complete = scene.run("a=b", ["strace", "-qq", "-o", log, "--"])
        names = calls_of(log)
        problems, count = [], 0
        if complete.returncode != 0 or "flock" not in names:
            return report(0, [f"the traced run did not install: {complete.stdout.decode(errors='replace')}"])
        for label, prefix in kill_points(names):
            scene.lay()
            killed = scene.run("a=b", prefix)
            problems += scene.check_after(f"{label} (exit {killed.returncode})")
            count += 1
    finally:
        shutil.rmtree(scene.root)
    return report(count, problems)


if __name__ == "__main__":
    sys.exit(main())
