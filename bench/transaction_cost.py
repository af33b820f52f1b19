#!/usr/bin/env python3
"""The cost of one installation: wall time and system calls, for one or more
builds of vpatcher, measured in one run.

One target holds N instances of a 64-byte block (MULTI_INST on). A run that
installs variant b over every instance is compared with a run that answers x
to each: the difference, divided by N, is what one installation costs (its
lock, checks, rollback record, write, flush, read-back, record line).

  python3 bench/transaction_cost.py [--instances N] [--repeat R] [--log] LABEL=VPATCHER...

--log sets VPATCHER_LOG, so that each installation also writes its record
line. Prints one row per build: microseconds and system calls per
installation (the median of R runs for the time; strace -c -f for the calls)."""

import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import tempfile
import time

LENGTH = 64


def lay(folder, instances):
    rng = random.Random(7)
    old = bytes(rng.randrange(256) for _ in range(LENGTH))
    new = bytes(rng.randrange(256) for _ in range(LENGTH))
    ini = ("[TITLE=Bench]\n[NR_FILES=2]\n[LENGTH=64]\n[DEST_MASK=t.bin]\n[MULTI_INST=YES]\n"
           "[DESIG0=Old]\n[FILE0=a.tpl]\n[DESIG1=New]\n[FILE1=b.tpl]\n[RFILE=m.msk]\n")
    files = {"p.ini": ini.encode(), "a.tpl": old, "b.tpl": new, "m.msk": bytes(LENGTH)}
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as file:
            file.write(data)
    gap = b"." * 4032
    return (gap + old) * instances + gap


def run(binary, folder, target, answers, env, prefix=()):
    with open(os.path.join(folder, "t.bin"), "wb") as file:
        file.write(target)
    for name in ("changes.log",):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    start = time.perf_counter()
    subprocess.run([*prefix, binary, "p.ini"], cwd=folder, input=answers, env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def calls(binary, folder, target, answers, env):
    summary = os.path.join(folder, "calls")
    run(binary, folder, target, answers, env, ["strace", "-f", "-c", "-o", summary, "--"])
    text = open(summary).read()
    total = re.search(r"^[-\s]*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(?:\d+\s+)?total$", text, re.M)
    return int(total.group(1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--instances", type=int, default=200)
    parser.add_argument("--repeat", type=int, default=9)
    parser.add_argument("--log", action="store_true")
    parser.add_argument("builds", nargs="+")
    options = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="vpatcher-transaction-")
    try:
        target = lay(folder, options.instances)
        env = dict(os.environ)
        env.pop("VPATCHER_LOG", None)
        if options.log:
            env["VPATCHER_LOG"] = "changes.log"
        install = b"y\n" + b"b\n" * options.instances
        leave = b"y\n" + b"x\n" * options.instances
        print(f"{options.instances} installations of a {LENGTH}-byte block in one run"
              f"{', each recorded' if options.log else ''}; median of {options.repeat} runs")
        print(f"{'build':<16} {'us/installation':>16} {'calls/installation':>19}")
        for build in options.builds:
            label, binary = build.split("=", 1)
            binary = os.path.abspath(binary)
            times = []
            for _ in range(options.repeat):
                times.append(run(binary, folder, target, install, env) - run(binary, folder, target, leave, env))
            per_call = (calls(binary, folder, target, install, env) - calls(binary, folder, target, leave, env))
            print(f"{label:<16} {statistics.median(times) / options.instances * 1e6:>16.1f} "
                  f"{per_call / options.instances:>19.1f}")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
