#!/usr/bin/env bash
# Builds vpatcher and runs the whole test suite: the debug build, then the
# build with address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
for preset in default sanitize; do
  echo "=== $preset ==="
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
