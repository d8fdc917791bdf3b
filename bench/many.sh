#!/usr/bin/env bash
# pare over a tree of many files, as users run it, against the per-file floor.
#
#   bench/many.sh [BUILD_DIR]
#
# Generates a tree of FILES (default 900) style sheets and scripts, half of
# each, of 1 KB to 400 KB (sizes spread evenly on a log scale, so most are
# small and most bytes are in the large ones), and rewrites it with
# `find -print0 | xargs -0 -n1 -P"$(nproc)" CMD` where CMD is pare, or the
# floor (bench/floor.c: one static process per file that copies it twice
# inside the kernel, keeps a backup link and renames the copy over it).
# Each round runs every command once, in turn, each on a fresh copy of the
# tree made untimed and synced to disk first; the ratio is taken round by
# round and the median printed, with each command's median time. Where
# esbuild is installed it times `esbuild --minify-whitespace` over the same
# files in one process too. BUILD_DIR holds pare, bench/gen_input and
# bench/floor (default: build-bench, as `make bench` builds it). ROUNDS sets
# the number of rounds (default 7). BEFORE=PATH adds another pare binary as a
# command of its own (the build to compare with). The tree is copied and
# synced just before each command: its inputs are as fresh as a build step
# leaves them.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/host_memory.sh
source bench/host_memory.sh
warn_host_memory

build=$(realpath "${1:-build-bench}")
pare="$build/pare"
gen="$build/bench/gen_input"
floor="$build/bench/floor"
rounds=${ROUNDS:-7}
before=${BEFORE:+$(realpath "$BEFORE")}
files=${FILES:-900}
jobs=$(nproc)
for tool in "$pare" "$gen" "$floor"; do
  [ -x "$tool" ] || { echo "no $tool: run make bench first" >&2; exit 1; }
done

scratch=$(mktemp -d "${SCRATCH_DIR:-/var/tmp}/pare-many.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The tree, in a few directories as a project has them; the same on every run.
awk -v n="$files" 'BEGIN {
  for (i = 0; i < n; i++) {
    size = int(1000 * exp(log(400) * ((i * 7919) % n) / (n - 1)))
    printf "%s %d %d %d\n", (i % 2 ? "js" : "css"), size, i % 9, i
  }
}' | while read -r kind size dir i; do
  mkdir -p "$scratch/tree/d$dir"
  "$gen" "$kind" "$size" "$scratch/tree/d$dir/f$i.$kind" "$((i + 1))"
done
count=$(find "$scratch/tree" -type f | wc -l)
bytes=$(find "$scratch/tree" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')

names=(pare floor)
cmds=("$pare" "$floor")
if [ -n "${BEFORE:-}" ]; then
  names+=(before)
  cmds+=("$before")
fi
if command -v esbuild >/dev/null 2>&1; then
  names+=(esbuild)
  cmds+=(esbuild)
fi

# Seconds one command takes over a fresh copy of the tree.
run_once() {
  local name=$1 cmd=$2 start end
  rm -rf "$scratch/work"
  cp -r "$scratch/tree" "$scratch/work"
  sync
  cd "$scratch/work"
  start=$(date +%s%N)
  if [ "$name" = esbuild ]; then
    find . -type f -print0 |
      xargs -0 esbuild --minify-whitespace --log-level=error --outdir=. --allow-overwrite
  else
    find . -type f -print0 | xargs -0 -n1 -P"$jobs" "$cmd"
  fi
  end=$(date +%s%N)
  cd - >/dev/null
  echo "$(((end - start) / 1000))"
}

: >"$scratch/times"
for ((r = 0; r < rounds + 1; r++)); do
  for k in "${!names[@]}"; do
    us=$(run_once "${names[$k]}" "${cmds[$k]}")
    # The first round warms the caches and is not counted.
    [ "$r" -gt 0 ] && echo "$r ${names[$k]} $us" >>"$scratch/times"
  done
done

awk -v count="$count" -v bytes="$bytes" -v jobs="$jobs" -v names="${names[*]}" '
  function median(a, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { t[$2, $1] = $3; if ($1 > rounds) rounds = $1 }
  END {
    printf "%d files, %.1f MB, xargs -n1 -P%d, %d rounds (medians)\n", count, bytes / 1e6, jobs, rounds
    printf "%-8s %12s %12s %14s\n", "command", "median s", "per file ms", "ratio to floor"
    k = split(names, order, " ")
    for (i = 1; i <= k; i++) {
      name = order[i]
      for (r = 1; r <= rounds; r++) { s[r] = t[name, r]; q[r] = t[name, r] / t["floor", r] }
      printf "%-8s %12.3f %12.3f %14.2f\n", name, median(s, rounds) / 1e6,
        median(s, rounds) / 1e3 / count, median(q, rounds)
    }
  }' "$scratch/times"
