#!/usr/bin/env bash
# Builds the release programs with the benchmark helpers and runs the
# benchmark; the table goes to standard output. Targets are generated once in
# a scratch folder (about 6 GiB of disk, one of them sparse) and reused.
#
#   bash bench/run.sh [--quick]        # --quick: 256 MiB scenarios only
#
# Needs hyperfine and ripgrep (apt-get install -y hyperfine ripgrep).
set -euo pipefail
cd "$(dirname "$0")/.."
scratch="${VPATCHER_BENCH_DIR:-/tmp/vpatcher-bench}"
cmake --preset release -DVPATCHER_BENCH=ON >/dev/null
cmake --build --preset release >/dev/null
exec python3 bench/run.py build/release "$scratch" "$@"
