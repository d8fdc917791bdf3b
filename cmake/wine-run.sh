#!/bin/sh
# Runs a Windows program under wine, for ctest and the tests that run
# pare.exe: `cmake/wine-run.sh PROGRAM.exe ARGS...`. A wine server started by
# the run itself would hold the program's output open for seconds after it
# exits, so one server is kept for all runs, ending itself a minute after the
# last. The first run ever creates the wine prefix; runs that start together
# wait for it rather than each making one.
set -eu
wine=${PARE_WINE:-/usr/lib/wine/wine64}
server=${PARE_WINESERVER:-/usr/lib/wine/wineserver}
export WINEDEBUG=${WINEDEBUG:--all}
prefix=${WINEPREFIX:-$HOME/.wine}
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      "$server" -p60 </dev/null >/dev/null 2>&1
      "$wine" wineboot -i </dev/null >/dev/null 2>&1 || true
    fi
  ) 9>"$prefix.lock"
fi
# Exits at once where a server already runs.
"$server" -p60 </dev/null >/dev/null 2>&1 || true
exec "$wine" "$@"
