#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (the fuzz preset) and runs each one
# for a bounded time, starting from its seed corpus in tests/fuzz/corpus/.
# The targets run at the same time. Fails on any finding: a crash, a
# sanitizer report, a leak, a failed check, a timeout or running out of
# memory. The inputs that libFuzzer adds while it runs go to a scratch
# folder; the repository's corpus is only read.
#
#   FUZZ_SECONDS   time per target (default 60)
#   FUZZ_KEEP      folder for the work corpus and findings (default: a
#                  temporary folder, removed when nothing was found)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-60}"

# clang and its libFuzzer runtime, which a fresh machine lacks.
sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
if ! command -v clang++ >/dev/null 2>&1; then
  echo "Installing: clang"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq clang
fi
runtime="$(clang++ --print-runtime-dir 2>/dev/null)/libclang_rt.fuzzer-$(uname -m).a"
if [ ! -f "$runtime" ]; then
  major="$(clang++ -dumpversion | cut -d. -f1)"
  echo "Installing: libclang-rt-$major-dev"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "libclang-rt-$major-dev"
fi

cmake --preset fuzz
cmake --build --preset fuzz

work="${FUZZ_KEEP:-$(mktemp -d "${TMPDIR:-/tmp}/vpatcher-fuzz.XXXXXX")}"
mkdir -p "$work"
failed=()
# The targets run at once, each for the whole time: the machine's cores
# share them, and the run takes the time of one.
names=()
pids=()
for seeds in tests/fuzz/corpus/*/; do
  name="$(basename "$seeds")"
  binary="build/fuzz/tests/fuzz/fuzz_$name"
  if [ ! -x "$binary" ]; then
    echo "fuzz: no target built for corpus $seeds" >&2
    failed+=("$name")
    continue
  fi
  mkdir -p "$work/$name/corpus" "$work/$name/findings"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$work/$name/findings/")
  [ -f "tests/fuzz/$name.dict" ] && options+=(-dict="tests/fuzz/$name.dict")
  echo "=== fuzz $name (${seconds}s) ==="
  "$binary" "${options[@]}" "$work/$name/corpus" "$seeds" >"$work/$name/log" 2>&1 &
  names+=("$name")
  pids+=($!)
done
for i in "${!pids[@]}"; do
  name="${names[$i]}"
  if wait "${pids[$i]}"; then
    echo "fuzz $name:"
    grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units)' "$work/$name/log" || true
  else
    failed+=("$name")
    tail -n 60 "$work/$name/log" >&2
    echo "fuzz $name: FINDING; the input is in $work/$name/findings/" >&2
    echo "  once fixed, keep it as tests/fuzz/corpus/$name/regress-<what>" >&2
  fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz: findings in: ${failed[*]} (work folder kept: $work)" >&2
  exit 1
fi
[ -n "${FUZZ_KEEP:-}" ] || rm -rf "$work"
echo "fuzz: no findings"
