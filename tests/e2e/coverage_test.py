#!/usr/bin/env python3
"""Shows that the build's CTest tests run every end-to-end case: once in a
run without the single-case tests (label e2e_case), as the test presets
leave them out; that every case is also a test e2e.<group>.<case> of its
own, which runs that case alone; and that a case with labels of its own runs
in no group, so that a label filter can leave it out. Given the test preset
of the build, the run is the preset's own, which may leave out a case with
labels of its own (such as slow) but no other.

    coverage_test.py CTEST BUILD_DIR [PRESET SOURCE_DIR]
"""

import sys

sys.dont_write_bytecode = True

import collections  # noqa: E402
import json  # noqa: E402
import subprocess  # noqa: E402
from pathlib import Path  # noqa: E402

HERE = Path(__file__).resolve().parent


def labels_of(test) -> list:
    for prop in test.get("properties", []):
        if prop["name"] == "LABELS":
            return prop["value"]
    return []


def e2e_tests(ctest, where, cwd=None) -> list:
    """The tests that run end-to-end cases, as CTest lists them."""
    shown = subprocess.run([ctest, *where, "--show-only=json-v1"], cwd=cwd,
                           capture_output=True, text=True, check=True).stdout
    return [t for t in json.loads(shown)["tests"]
            if any(Path(word).name == "run_case.py" for word in t.get("command", []))]


def main() -> int:
    ctest, build = sys.argv[1:3]
    preset, source = (sys.argv[3:5] + [None, None])[:2]
    listing = subprocess.run([sys.executable, "-S", str(HERE / "run_case.py"), "--list"],
                             capture_output=True, text=True, check=True).stdout
    labelled = {}  # case -> whether it has a label of its own
    for line in listing.splitlines():
        name, labels = line.split()[:2]
        labelled[name] = labels != "e2e"
    cases = set(labelled)
    tests = e2e_tests(ctest, ["--test-dir", build])
    in_preset = e2e_tests(ctest, ["--preset", preset], cwd=source) if preset else None

    problems = []
    runs = collections.Counter()
    single = {}
    for test in tests:
        named = [word for word in test["command"] if word in cases]
        if "e2e_case" in labels_of(test):
            single[test["name"]] = named
        elif len(named) > 1:
            # A label filter leaves out a labelled case only if it is a test of its own.
            problems.extend(f"{test['name']} runs {case}, which has labels of its own"
                            for case in named if labelled[case])
        elif in_preset is None:
            runs.update(named)
        if not named:
            problems.append(f"{test['name']} runs no case")
    for test in in_preset or []:
        runs.update(word for word in test["command"] if word in cases)
    run_by = f"the {preset} preset" if preset else "the tests without the single-case ones"
    for case in sorted(cases):
        if runs[case] > 1 or (runs[case] == 0 and not (preset and labelled[case])):
            problems.append(f"{case} runs {runs[case]} times in {run_by}")
        own = f"e2e.{case}"
        if own in single:
            if single[own] != [case]:
                problems.append(f"{own} runs {single[own]}")
        elif not any(t["name"] == own for t in tests):
            problems.append(f"no test {own}")
    print("\n".join(problems) or f"{len(cases)} cases, each run once, each a test of its own")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
