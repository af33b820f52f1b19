#!/usr/bin/env bash
# Builds vpatcher and runs the whole test suite: the debug build (with the
# Ansible collection's test of five hosts over SSH on the loopback), the build
# with address, undefined-behaviour and leak sanitizers, the Windows build
# (vpatcher.exe, cross-compiled with MinGW-w64) under Wine, the builds for
# 64-bit ARM and for big-endian IBM Z under qemu-user, and a bounded fuzzing
# run (scripts/fuzz.sh, about a minute per fuzz target). Set
# VPATCHER_WINDOWS=0, VPATCHER_AARCH64=0, VPATCHER_S390X=0 (or
# VPATCHER_EMULATED=0 for both) or VPATCHER_FUZZ=0 to leave that part out.
# Ends with the time each part took.
set -euo pipefail
cd "$(dirname "$0")/.."
timings=()

start=$SECONDS
. scripts/deps.sh
for preset in default sanitize; do
  echo "=== $preset ==="
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
timings+=("Linux (default and sanitize): $((SECONDS - start)) s")

if [ "${VPATCHER_WINDOWS:-1}" != 0 ]; then
  start=$SECONDS
  echo "=== windows ==="
  . scripts/deps-windows.sh
  cmake --preset windows
  cmake --build --preset windows
  prefix=$PWD/build/windows/wineprefix
  trap 'cmake/wine-run.sh "$prefix" --stop' EXIT
  # Makes the Wine prefix before the tests rather than inside the first one.
  cmake/wine-run.sh "$prefix" --start
  ctest --preset windows
  cmake/wine-run.sh "$prefix" --stop
  trap - EXIT
  timings+=("Windows (MinGW-w64 build, tests under Wine): $((SECONDS - start)) s")
fi

# Other Linux processors, cross-compiled and tested under qemu-user: 64-bit
# ARM with its NEON kernels, and big-endian IBM Z with the portable ones.
for processor in aarch64 s390x; do
  switch="VPATCHER_$(echo "$processor" | tr '[:lower:]' '[:upper:]')"
  [ "${!switch:-${VPATCHER_EMULATED:-1}}" != 0 ] || continue
  start=$SECONDS
  echo "=== $processor ==="
  . scripts/deps-emulated.sh "$processor"
  cmake --preset "$processor"
  cmake --build --preset "$processor"
  ctest --preset "$processor"
  timings+=("$processor (cross build, tests under qemu-user): $((SECONDS - start)) s")
done

if [ "${VPATCHER_FUZZ:-1}" != 0 ]; then
  # Coverage-guided fuzzing, failing on any finding.
  start=$SECONDS
  echo "=== fuzz ==="
  bash scripts/fuzz.sh
  timings+=("Fuzzing (clang, libFuzzer): $((SECONDS - start)) s")
fi

echo "=== all tests passed ==="
printf '%s\n' "${timings[@]}"
