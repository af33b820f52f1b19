#!/usr/bin/env python3
"""hold_file.py [--exclusive] NAME LAUNCHER... PROGRAM [ARGUMENT...]: a
case's launcher that runs the Windows program hold_file (VPATCHER_TEST_HOLDER)
on NAME, sharing reading (or, --exclusive, nothing),
through the same Wine launcher, waits until it holds the file, runs the
program with this script's standard streams, lets the file go and ends with
the program's exit code. The Wine launcher is the two words before the
program (cmake/wine-run.sh PREFIX), so that both run under one wineserver,
which keeps the file's sharing mode for every process of the prefix."""

import os
import subprocess
import sys


def main():
    arguments = sys.argv[1:]
    exclusive = arguments[0] == "--exclusive"
    if exclusive:
        arguments = arguments[1:]
    name, launcher, command = arguments[0], arguments[1:3], arguments[1:]
    holder = subprocess.Popen([*launcher, os.environ["VPATCHER_TEST_HOLDER"], name, *(["exclusive"] if exclusive else [])],
                              stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        if holder.stdout.readline().strip() != b"held":
            sys.stderr.write(f"hold_file.py: {name} could not be held\n")
            return 125
        return subprocess.call(command)
    finally:
        holder.stdin.close()
        holder.wait()


if __name__ == "__main__":
    sys.exit(main())
