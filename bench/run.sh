#!/usr/bin/env bash
# Builds the release programs with the benchmark helpers and runs the
# benchmark; the table goes to standard output, the chart to docs/bench.png
# (after --quick to the scratch folder's bench-quick.png). Targets are
# generated once in a scratch folder (about 6 GiB of disk, one more file
# sparse) and reused.
#
#   bash bench/run.sh [--quick] [--chart PNG]   # --quick: small rows only
#       [--instances]                           # the rows of many instances alone
#       [--wine build/windows/src/vpatcher.exe [--wine-against LABEL=EXE]]
#                                               # instances under Wine too
#
# Needs hyperfine, ripgrep, gnuplot, GNU time and Hyperscan's library
# (Debian: libvectorscan-dev); as root it installs those that are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
scratch="${VPATCHER_BENCH_DIR:-/tmp/vpatcher-bench}"

missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
command -v rg >/dev/null || missing+=(ripgrep)
command -v gnuplot >/dev/null || missing+=(gnuplot-nox)
[ -x /usr/bin/time ] || missing+=(time)
command -v pkg-config >/dev/null || missing+=(pkg-config)
pkg-config --exists libhs 2>/dev/null || missing+=(libvectorscan-dev)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "bench/run.sh: missing ${missing[*]}: apt-get install -y ${missing[*]}" >&2
    exit 2
  fi
  echo "bench/run.sh: installing ${missing[*]}" >&2
  apt_install() {
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "$@" >/dev/null
  }
  apt_install "${missing[@]}" || { apt-get update >/dev/null && apt_install "${missing[@]}"; } || {
    # Hyperscan is a peer, not a requirement: the table shows it missing.
    echo "bench/run.sh: could not install all of ${missing[*]}; trying without libvectorscan-dev" >&2
    rest=()
    for name in "${missing[@]}"; do [ "$name" = libvectorscan-dev ] || rest+=("$name"); done
    [ ${#rest[@]} -eq 0 ] || apt_install "${rest[@]}"
  }
fi

cmake --preset release -DVPATCHER_BENCH=ON >/dev/null
cmake --build --preset release >/dev/null
exec python3 bench/run.py build/release "$scratch" "$@"
