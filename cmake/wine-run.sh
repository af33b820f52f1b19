#!/usr/bin/env bash
# Runs a Windows program under Wine for the tests:
#     wine-run.sh PREFIX PROGRAM [ARGUMENT...]
# PREFIX is a private Wine prefix, made on first use. Wine's own chatter is
# silenced. The wineserver and Wine's helper processes are started here,
# detached from the caller's output, before the program runs: started by
# the program itself, they would inherit its stdout and stderr and keep a
# test's pipes open long after the program ended. The wineserver ends by
# itself a while after the last program has ended; `wine-run.sh PREFIX --stop`
# ends it at once.
set -eu
prefix=$1
shift
export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No Mono or Gecko: the prefix needs neither, and asking for them costs time.
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ "${1:-}" = "--stop" ]; then
  wineserver -k >/dev/null 2>&1 || true
  exit 0
fi

mkdir -p "$prefix"
{
  # One caller at a time makes the prefix and starts the server.
  flock 9
  # Fails when a server for this prefix is running already; a new one
  # starts Wine's services at once, before the program could.
  if wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
    if [ -f "$prefix/.vpatcher-ready" ]; then
      wineboot --init </dev/null >/dev/null 2>&1 9>&-
    else
      wineboot --update </dev/null >/dev/null 2>&1 9>&-
      touch "$prefix/.vpatcher-ready"
    fi
  fi
} 9>"$prefix.lock"

exec wine "$@"
