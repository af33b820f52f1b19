#!/usr/bin/env bash
# Builds vpatcher and runs it on the bundled example installation. The
# example is copied to a scratch folder first, so the repository's files
# never change. Answer the questions as you like.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
work=$(mktemp -d)
python3 examples/make_example.py "$work"
echo "Example installation in $work"
cd "$work"
exec "$OLDPWD/build/release/src/vpatcher" demo.ini
