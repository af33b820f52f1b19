#!/usr/bin/env python3
"""Runs end-to-end cases of vpatcher.

    run_case.py --vpatcher BIN [--faulty BIN] [--checker BIN] [--maker BIN] [options] NAME_OR_PATTERN...
    run_case.py --list

Names are group.case (group = the case file's name); shell-style patterns
such as "scan.*" or "*" select several. Exit status: 0 when every selected
case passed, 1 when one failed, 77 when every selected case was skipped.
"""

import sys

sys.dont_write_bytecode = True  # run from the source tree; leave no caches there

import argparse
import concurrent.futures
import fnmatch
import importlib.util
import os
import shlex
import shutil
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from harness import Case, Config, check_cases, run_case, skip_reason  # noqa: E402

SKIPPED = 77


def load_cases(patterns=("*",)) -> list[Case]:
    """The cases of the groups that the patterns can name."""
    groups = [pattern.split(".", 1)[0] for pattern in patterns]
    cases = []
    for path in sorted((HERE / "cases").glob("*.py")):
        # Each test runs one case: loading only its group's file saves the
        # fixtures that the other files build as they load.
        if not any(fnmatch.fnmatchcase(path.stem, group) for group in groups):
            continue
        loader_spec = importlib.util.spec_from_file_location(f"cases_{path.stem}", path)
        module = importlib.util.module_from_spec(loader_spec)
        loader_spec.loader.exec_module(module)
        for case in getattr(module, "CASES", []):
            case.group = path.stem
            cases.append(case)
    check_cases(cases)
    return cases


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("names", nargs="*", help="cases to run: group.case or a pattern")
    parser.add_argument("--list", action="store_true", help="print 'name labels timeout' per case and stop")
    parser.add_argument("--vpatcher", help="the program under test")
    parser.add_argument("--faulty", help="the same program with its fault-injecting platform layer")
    parser.add_argument("--checker", help="vpatch-check, for the cases that run it")
    parser.add_argument("--maker", help="vpatch-make, for the cases that run it")
    parser.add_argument("--launcher", default="", help='command prefix for the binaries, e.g. "wine"')
    parser.add_argument("--crlf", action="store_true", help="read CR LF as LF in the compared streams")
    parser.add_argument("--os", choices=("posix", "windows"), default="posix",
                        help="the platform of the binary; cases marked for another one are skipped")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folders")
    parser.add_argument("-j", "--jobs", type=int, default=1, help="cases run at once")
    options = parser.parse_args()

    cases = load_cases(["*"] if options.list else options.names)
    if options.list:
        for case in cases:
            labels = ",".join(["e2e", *case.labels])
            print(f"{case.id} {labels} {int(case.timeout) + 60}")
        return 0

    selected = [c for c in cases if any(fnmatch.fnmatchcase(c.id, pattern) for pattern in options.names)]
    if not selected:
        parser.error("no case matches " + " ".join(options.names or ["(nothing given)"]))
    # The cases run in scratch folders, so relative paths are taken from here.
    binaries = {name: os.path.abspath(path) for name, path in
                (("vpatcher", options.vpatcher), ("vpatcher_faulty", options.faulty),
                 ("vpatch-check", options.checker), ("vpatch-make", options.maker)) if path}
    launcher = shlex.split(options.launcher)
    if launcher:
        # By its full path: some cases start the binary through exec calls
        # that do not search the PATH.
        launcher[0] = shutil.which(launcher[0]) or launcher[0]
    config = Config(binaries=binaries, launcher=launcher, crlf=options.crlf, keep=options.keep)

    runnable = []
    for case in selected:
        reason = f"only on {case.only}" if case.only not in (None, options.os) else skip_reason(case, config)
        if reason:
            print(f"SKIP {case.id} ({reason})")
        else:
            runnable.append(case)

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max(1, options.jobs)) as pool:
        for case, problems in zip(runnable, pool.map(lambda c: run_case(c, config), runnable)):
            if problems:
                failed += 1
                print(f"FAIL {case.id}")
                for problem in problems:
                    print("  " + problem.replace("\n", "\n  ").rstrip())
            else:
                print(f"PASS {case.id}")
    if len(runnable) > 1 or failed:
        print(f"{len(runnable) - failed} passed, {failed} failed, {len(selected) - len(runnable)} skipped")
    if failed:
        return 1
    return 0 if runnable else SKIPPED


if __name__ == "__main__":
    sys.exit(main())
