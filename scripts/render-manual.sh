#!/usr/bin/env bash
# Renders manual pages as plain ASCII text, the manuals that the Windows
# package carries: docs/NAME.1 into docs/NAME.txt. Run it after every change
# of a page; a test checks that the texts are current.
#
#   render-manual.sh              every page: vpatcher, vpatch-check, vpatch-make
#   render-manual.sh NAME [OUT]   docs/NAME.1 alone, into OUT (default docs/NAME.txt)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

render() {
    local page="$root/docs/$1.1" out="$2"
    # -c with -b -u -o: neither escape sequences nor overstrikes, plain text.
    LC_ALL=C groff -man -Tascii -P-c -P-b -P-u -P-o -ww "$page" >"$out.tmp"
    mv "$out.tmp" "$out"
}

if [ $# -eq 0 ]; then
    for name in vpatcher vpatch-check vpatch-make; do
        render "$name" "$root/docs/$name.txt"
    done
else
    render "$1" "${2:-$root/docs/$1.txt}"
fi
