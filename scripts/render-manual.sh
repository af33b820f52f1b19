#!/usr/bin/env bash
# Renders the manual page docs/vpatcher.1 as plain ASCII text, by default
# into docs/vpatcher.txt, the manual that the Windows package carries. Run it
# after every change of the page; a test checks that the text is current.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/docs/vpatcher.txt}"
# -c with -b -u -o: neither escape sequences nor overstrikes, plain text.
LC_ALL=C groff -man -Tascii -P-c -P-b -P-u -P-o -ww "$root/docs/vpatcher.1" >"$out.tmp"
mv "$out.tmp" "$out"
