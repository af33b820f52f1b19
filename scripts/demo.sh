#!/usr/bin/env bash
# Builds vpatcher, vpatch-check and vpatch-make, says where they are, and
# runs vpatcher on the bundled example installation. The example is laid
# down in a scratch folder, so the repository's files never change; the
# folder is removed on the way out unless --keep is given.
#
#   demo.sh           build, run the example, remove the scratch folder
#   demo.sh --keep    the same, and keep the scratch folder to look at
set -euo pipefail
keep=no
case "${1-}" in
    --keep) keep=yes ;;
    "") ;;
    *) echo "usage: $0 [--keep]" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
root=$(pwd)
. scripts/deps.sh
# Only the programs themselves; the build prints its own progress.
echo "Building vpatcher, vpatch-check and vpatch-make in build/release (the first build takes a minute)..."
cmake --preset release >/dev/null
cmake --build --preset release --target vpatcher vpatch-check vpatch-make
echo
echo "Built:"
echo "  $root/build/release/src/vpatcher"
echo "  $root/build/release/src/check/vpatch-check"
echo "  $root/build/release/src/make/vpatch-make"
echo
work=$(mktemp -d)
if [ "$keep" = yes ]; then
    trap 'echo; echo "The example installation is kept in $work"' EXIT
else
    trap 'rm -rf "$work"' EXIT
fi
python3 examples/make_example.py "$work"
echo "Example installation in $work"
cd "$work"
status=0
"$root/build/release/src/vpatcher" demo.ini || status=$?
exit "$status"
