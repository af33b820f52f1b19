#!/usr/bin/env bash
# Runs a Windows program under Wine for the tests:
#     wine-run.sh PREFIX PROGRAM [ARGUMENT...]
#     wine-run.sh PREFIX --start    (only makes the prefix and starts Wine)
#     wine-run.sh PREFIX --stop     (ends Wine for the prefix at once)
# PREFIX is a private Wine prefix, made on first use. Wine's own chatter is
# silenced. The wineserver and Wine's services are started here, detached
# from the caller's output, before the program runs: started by the program
# itself, they would inherit its stdout and stderr and keep a test's pipes
# open long after the program ended. The wineserver ends by itself a minute
# after the last program has ended.
set -u
prefix=$1
shift
export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No Mono or Gecko: the tests need neither, and asking for them costs time.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine names Linux files in the locale's character set: UTF-8, as the tests
# write the names, whatever the caller's locale (in the C locale Wine could
# not open a name beyond ASCII at all).
export LC_ALL=C.UTF-8

fail() {
  echo "wine-run.sh: $*" >&2
  exit 125
}

if [ "${1:-}" = "--stop" ]; then
  wineserver -k >/dev/null 2>&1
  exit 0
fi

mkdir -p "$prefix" || fail "cannot make $prefix"
{
  # One caller at a time makes the prefix and starts the server; what they
  # start must not hold the lock (fd 9) open.
  flock 9 || fail "cannot lock $prefix.lock"
  # Fails when a server for this prefix is running already.
  if wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
    if [ -f "$prefix/.vpatcher-ready" ]; then
      wineboot --init </dev/null >/dev/null 2>&1 9>&- || fail "wineboot --init failed in $prefix"
    else
      # A new prefix: 10 to 20 seconds.
      wineboot --update </dev/null >/dev/null 2>&1 9>&- || fail "wineboot --update failed in $prefix"
      touch "$prefix/.vpatcher-ready"
    fi
  fi
} 9>"$prefix.lock"

[ "${1:-}" = "--start" ] && exit 0
exec wine "$@"
