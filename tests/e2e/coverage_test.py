#!/usr/bin/env python3
"""Shows that the build's CTest tests run every end-to-end case once; that
with -C EachCase every case is also a test e2e.<group>.<case> of its own,
which runs that case alone; and that a case with labels of its own runs
in a test with those labels, so that a label filter can leave it out. Given the test preset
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
    own_labels = {}  # case -> its labels but e2e
    for line in listing.splitlines():
        name, labels = line.split()[:2]
        own_labels[name] = set(labels.split(",")) - {"e2e"}
    cases = set(own_labels)
    usual = (e2e_tests(ctest, ["--preset", preset], cwd=source) if preset
             else e2e_tests(ctest, ["--test-dir", build]))
    single = {t["name"]: [word for word in t["command"] if word in cases]
              for t in e2e_tests(ctest, ["--test-dir", build, "-C", "EachCase"])}

    problems = []
    runs = collections.Counter()
    for test in usual:
        named = [word for word in test["command"] if word in cases]
        runs.update(named)
        if not named:
            problems.append(f"{test['name']} runs no case")
        if "e2e_case" in labels_of(test):
            problems.append(f"{test['name']} runs without -C EachCase")
        # A label filter can leave out a case only by the labels of its test.
        problems.extend(f"{test['name']} runs {case} without its labels {sorted(own_labels[case])}"
                        for case in named if not own_labels[case] <= set(labels_of(test)))
    run_by = f"the {preset} preset" if preset else "the tests"
    for case in sorted(cases):
        if runs[case] > 1 or (runs[case] == 0 and not (preset and own_labels[case])):
            problems.append(f"{case} runs {runs[case]} times in {run_by}")
        own = single.get(f"e2e.{case}")
        if own is None:
            problems.append(f"no test e2e.{case} with -C EachCase")
        elif own != [case]:
            problems.append(f"e2e.{case} runs {own}")
    print("\n".join(problems) or f"{len(cases)} cases, each run once, each a test of its own")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
