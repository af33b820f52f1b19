#!/usr/bin/env bash
# Builds vpatcher and runs it on the bundled example installation. The
# example is copied to a scratch folder first, so the repository's files
# never change. Answer the questions as you like.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
# Only the program itself; the build prints its own progress.
echo "Building vpatcher in build/release (the first build takes a minute)..."
cmake --preset release >/dev/null
cmake --build --preset release --target vpatcher
echo
work=$(mktemp -d)
python3 examples/make_example.py "$work"
echo "Example installation in $work"
cd "$work"
exec "$OLDPWD/build/release/src/vpatcher" demo.ini
