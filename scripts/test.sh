#!/usr/bin/env bash
# Builds vpatcher and runs the whole test suite: the debug build, then the
# build with address, undefined-behaviour and leak sanitizers, then a bounded
# fuzzing run (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
for preset in default sanitize; do
  echo "=== $preset ==="
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
# Coverage-guided fuzzing of the INI reader and the converters:
# about a minute per target, failing on any finding.
echo "=== fuzz ==="
bash scripts/fuzz.sh
