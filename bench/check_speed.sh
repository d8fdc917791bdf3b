#!/usr/bin/env bash
# pare-check's speed and memory on a 100 MB style sheet and a 100 MB
# script, each made of whole real files: the readable builds that
# bench/realworld.sh installs, concatenated until 100 MB.
#
#   bench/check_speed.sh [PARE_CHECK]
#
# Installs the packages into a scratch directory (never into the source
# tree; SCRATCH_DIR picks where, default /var/tmp), then times ROUNDS runs
# (default 3) on each input and prints the best time, its MB/s and the
# largest resident size. Needs node's npm and GNU time (/usr/bin/time).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=$(realpath "${1:-$here/../build/pare-check}")
[ -x "$check" ] || { echo "no pare-check at $check: run make first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 1; }
rounds=${ROUNDS:-3}
# shellcheck source=bench/npm_packages.sh
source "$here/npm_packages.sh"

scratch=$(mktemp -d "${SCRATCH_DIR:-/var/tmp}/pare-check-speed.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
echo "installing ${#packages[@]} packages into $scratch" >&2
npm install --prefix "$scratch" --no-audit --no-fund --no-package-lock --ignore-scripts \
  --loglevel=error "${packages[@]}" >&2

size=$((100 * 1000 * 1000))
for kind in css js; do
  out="$scratch/big.$kind"
  : > "$out"
  # Whole files, round after round, until the size is reached.
  while [ "$(stat -c %s "$out")" -lt "$size" ]; do
    for f in "${files[@]}"; do
      case $f in *."$kind") cat "$scratch/node_modules/$f" >> "$out"; echo >> "$out" ;; esac
      [ "$(stat -c %s "$out")" -ge "$size" ] && break
    done
  done
  bytes=$(stat -c %s "$out")
  cat "$out" > /dev/null  # in the page cache before the first round
  best=""
  rss=0
  for _ in $(seq "$rounds"); do
    # pare-check exits 1: these files have places.
    /usr/bin/time -f "%e %M" -o "$scratch/time" "$check" "$out" > /dev/null || [ $? = 1 ]
    read -r seconds kb < <(tail -n 1 "$scratch/time")
    if [ -z "$best" ] || awk "BEGIN{exit !($seconds < $best)}"; then best=$seconds; fi
    [ "$kb" -gt "$rss" ] && rss=$kb
  done
  awk -v k="$kind" -v b="$bytes" -v s="$best" -v r="$rss" 'BEGIN{
    printf "%-4s %d bytes: best of runs %.2f s, %.0f MB/s, largest resident size %d KiB\n",
           k, b, s, (s > 0 ? b / s / 1e6 : 0), r }'
done
