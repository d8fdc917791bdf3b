#!/usr/bin/env bash
# What pare's textual rules do to real style sheets and scripts.
#
#   bench/realworld.sh [PARE [PARE_CHECK]]
#
# Installs the pinned npm packages below into a scratch directory (never into
# the source tree), runs pare (default: build/pare) on a copy of each readable
# (not minified) .css and .js build listed, and checks every result with
# parsers installed there for this check alone: esbuild for scripts,
# lightningcss for style sheets, acorn to find the construct that broke a
# script. For each file it prints the size, the bytes saved, whether the
# result still parses, whether its meaning is unchanged (the input and the
# result, each normalised by the same parser with comments and white space
# dropped, compare equal) and, where not, the first cause; whether
# pare-check (default: beside PARE) said so beforehand, "changes" (exit 1)
# exactly where the parsers see the meaning changed or the result no longer
# parse; then a summary.
# Needs node and npm; took 29 s on a 2-core VM once the packages were fetched.
# SCRATCH_DIR picks where the scratch directory goes (default /var/tmp);
# KEEP=1 leaves it in place.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
pare=$(realpath "${1:-$here/../build/pare}")
[ -x "$pare" ] || { echo "no pare at $pare: run make first" >&2; exit 1; }
pare_check=$(realpath "${2:-$(dirname "$pare")/pare-check}")
[ -x "$pare_check" ] || { echo "no pare-check at $pare_check: run make first" >&2; exit 1; }

# The checkers: parser-based tools, pinned.
checkers=(esbuild@0.24.0 lightningcss@1.27.0 acorn@8.12.1)

# The packages and their readable builds, pinned (shared with bench/plot.sh
# and bench/check_speed.sh).
# shellcheck source=bench/npm_packages.sh
source "$here/npm_packages.sh"

scratch=$(mktemp -d "${SCRATCH_DIR:-/var/tmp}/pare-realworld.XXXXXX")
if [ "${KEEP:-0}" = 1 ]; then
  echo "scratch directory: $scratch" >&2
else
  trap 'rm -rf "$scratch"' EXIT
fi

echo "installing ${#packages[@]} packages and ${#checkers[@]} checkers into $scratch" >&2
# --ignore-scripts: nothing the packages ship is run, only read.
npm install --prefix "$scratch" --no-audit --no-fund --no-package-lock --ignore-scripts \
  --loglevel=error "${checkers[@]}" "${packages[@]}" >&2

node "$here/realworld_check.mjs" "$pare" "$pare_check" "$scratch" "${files[@]}"
