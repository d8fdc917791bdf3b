#!/bin/sh
# Runs a Windows program under wine, for ctest and the tests that run
# pare.exe: `cmake/wine-run.sh PROGRAM.exe ARGS...`, with its output and
# exit code.
#
# The wine server, and the background programs of wine's own that a run may
# start, live on after the program exits and keep whatever output they were
# handed: a caller reading the output to its end would wait for them. So the
# program writes into files, passed on once it has exited; and one server is
# kept for all runs, until a minute after the last (the first run ever
# creates the wine prefix, and runs that start together take turns at it).
set -eu
wine=${PARE_WINE:-/usr/lib/wine/wine64}
server=${PARE_WINESERVER:-/usr/lib/wine/wineserver}
export WINEDEBUG=${WINEDEBUG:--all}
prefix=${WINEPREFIX:-$HOME/.wine}
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  # Exits 0 only when no server ran yet. Neither it nor wine's background
  # programs may keep the lock.
  if "$server" -p60 </dev/null >/dev/null 2>&1 9>&-; then
    "$wine" wineboot </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$prefix.lock"
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
status=0
"$wine" "$@" >"$out" 2>"$err" || status=$?
cat "$out"
cat "$err" >&2
exit "$status"
