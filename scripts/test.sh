#!/usr/bin/env bash
# Builds vpatcher and runs the test suite, one stage per platform; each
# stage's test preset (CMakePresets.json) says, by CTest labels, what it runs:
#   default    Linux debug build: everything, the crash and kill tests of an
#              installation (label crash), the >4 GiB target (slow) and the
#              Ansible collection's test of five hosts over SSH on the
#              loopback too.
#   sanitize   address, undefined-behaviour and leak sanitizers: the same but
#              for the crash/kill tests, the >4 GiB case and the Ansible
#              test, which show the installation's steps, file offsets and
#              the collection, not memory errors, and take minutes there.
#   generic-posix
#              Linux build on the plain POSIX calls only (the fallbacks of
#              the Linux ones): the programs and the unit tests built, the
#              platform layer's unit tests and the end-to-end groups that
#              move, append and write through those calls; the whole suite
#              runs with `ctest --preset generic-posix`.
#   windows    MinGW-w64 build under Wine: unit tests, the Windows platform
#              layer's own tests and every end-to-end case, since its
#              platform layer is another one.
#   aarch64, s390x
#              cross builds under qemu-user, for the processors' scan kernels
#              (NEON) and byte order (big-endian): the unit, differential and
#              fuzz-replay tests (label unit), the end-to-end scan and
#              instance cases and the example (label emulated). The rest is
#              the same code as on x86-64 and runs in the native stages.
#              aarch64 compiles each library as one unity unit, which shows
#              private names that two of its files both define.
#   fuzz       a bounded fuzzing run (scripts/fuzz.sh, about a minute per fuzz
#              target, the targets at once).
# The end-to-end cases of a group run as one CTest test, e2e.<group>, which
# names each failed case; `ctest --preset cases -R ...` runs single ones.
# Set VPATCHER_GENERIC_POSIX=0, VPATCHER_WINDOWS=0, VPATCHER_AARCH64=0, VPATCHER_S390X=0 (or
# VPATCHER_EMULATED=0 for both) or VPATCHER_FUZZ=0 to leave that part out.
# Ends with the time each part took.
set -euo pipefail
cd "$(dirname "$0")/.."
timings=()
steps=()

# Configures and builds a preset, runs the command given after it (if any),
# then the preset's tests; notes the time of the build and of the tests.
build_and_test() {
  local preset=$1 begin=$SECONDS built
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  built=$SECONDS
  [ -z "${2:-}" ] || "$2"
  ctest --preset "$preset"
  steps+=("  $preset: build $((built - begin)) s, tests $((SECONDS - built)) s")
}

start=$SECONDS
. scripts/deps.sh
for preset in default sanitize; do
  echo "=== $preset ==="
  build_and_test "$preset"
done
timings+=("Linux (default and sanitize): $((SECONDS - start)) s")

if [ "${VPATCHER_GENERIC_POSIX:-1}" != 0 ]; then
  start=$SECONDS
  echo "=== generic-posix ==="
  cmake --preset generic-posix
  cmake --build --preset generic-posix --target vpatcher vpatcher_faulty vpatch-check vpatch-make vpatcher_unit_tests
  built=$SECONDS
  ctest --preset generic-posix -R \
    '^(MoveFile|AppendFile|ReadWriteFile|NewFile|InputFile|FolderOf|ChangeDirectory|FindFiles)\.|^e2e\.(make|transaction|write_safety|change_record|dir_search)$'
  steps+=("  generic-posix: build $((built - start)) s, tests $((SECONDS - built)) s")
  timings+=("Linux on the plain POSIX calls: $((SECONDS - start)) s")
fi

if [ "${VPATCHER_WINDOWS:-1}" != 0 ]; then
  start=$SECONDS
  echo "=== windows ==="
  . scripts/deps-windows.sh
  prefix=$PWD/build/windows/wineprefix
  trap 'cmake/wine-run.sh "$prefix" --stop' EXIT
  # Makes the Wine prefix before the tests rather than inside the first one.
  start_wine() { cmake/wine-run.sh "$prefix" --start; }
  build_and_test windows start_wine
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
  build_and_test "$processor"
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
printf '%s\n' "${timings[@]}" "Of which:" "${steps[@]}"
