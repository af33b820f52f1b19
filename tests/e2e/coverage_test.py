#!/usr/bin/env python3
"""Shows that the build's CTest tests run every end-to-end case: once in a
run without the single-case tests (label e2e_case), as the test presets
leave them out, and that every case is also a test e2e.<group>.<case> of
its own, which runs that case alone.

    coverage_test.py CTEST BUILD_DIR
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


def main() -> int:
    ctest, build = sys.argv[1:3]
    listing = subprocess.run([sys.executable, "-S", str(HERE / "run_case.py"), "--list"],
                             capture_output=True, text=True, check=True).stdout
    cases = {line.split()[0] for line in listing.splitlines()}
    shown = subprocess.run([ctest, "--test-dir", build, "--show-only=json-v1"],
                           capture_output=True, text=True, check=True).stdout
    tests = [t for t in json.loads(shown)["tests"]
             if any(Path(word).name == "run_case.py" for word in t.get("command", []))]

    problems = []
    runs = collections.Counter()
    single = {}
    for test in tests:
        named = [word for word in test["command"] if word in cases]
        if "e2e_case" in labels_of(test):
            single[test["name"]] = named
        else:
            runs.update(named)
        if not named:
            problems.append(f"{test['name']} runs no case")
    for case in sorted(cases):
        if runs[case] != 1:
            problems.append(f"{case} runs {runs[case]} times without the single-case tests")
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
