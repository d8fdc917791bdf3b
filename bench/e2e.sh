#!/usr/bin/env bash
# End-to-end speed and memory of pare against the I/O floor.
#
#   bench/e2e.sh [--big] [BUILD_DIR]
#
# For generated style sheets and scripts of 1 MB, 10 MB and 100 MB (and 1 GB
# with --big) it times pare and the floor, two plain copies of the data
# (`cat IN > T && cat T > OUT`: pare reads and writes every byte twice), as
# the median of several warm-cache runs, and measures pare's peak RSS. Each
# timed run starts from a fresh copy of the input, made untimed by
# `hyperfine --prepare` (the same preparation for pare and the floor); the
# preparation ends with `sync`, so that writing the copy back to disk is not
# billed to the run after it. The input stays in the page cache. It also
# times pare on a 1 KB file against /bin/true, and `esbuild --minify` on the
# 10 MB inputs where esbuild is installed. BUILD_DIR holds pare and
# bench/gen_input (default: build-bench, as `make bench` builds it).
set -euo pipefail
cd "$(dirname "$0")/.."

big=0
if [ "${1:-}" = "--big" ]; then
  big=1
  shift
fi
build=$(realpath "${1:-build-bench}")
pare="$build/pare"
gen="$build/bench/gen_input"
runs=${RUNS:-7}

missing=()
command -v hyperfine >/dev/null 2>&1 || missing+=(hyperfine)
[ -x /usr/bin/time ] || missing+=(time)
if [ "${#missing[@]}" -gt 0 ]; then
  echo "installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >&2
  apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
fi

# On disk, next to the other scratch files of the machine, not in memory.
scratch=$(mktemp -d "${SCRATCH_DIR:-/var/tmp}/pare-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/work"
cd "$scratch/work"

sizes=(1 10 100)
[ "$big" = 1 ] && sizes+=(1000)

# Median seconds of one command from a hyperfine CSV export (header, then
# command,mean,stddev,median,...).
median() { awk -F, 'NR == 2 { print $4 }' "$1"; }

# Times the command line `cmd` (run without a shell, so quote as for one)
# after the shell command line `prepare` before each run.
time_runs() {
  local csv=$1 prepare=$2 n=$3 cmd=$4
  hyperfine -N --style none --warmup 1 --runs "$n" --prepare "sh -c '$prepare'" \
    --export-csv "$csv" "$cmd" >/dev/null 2>&1
}

# Peak RSS in KiB of one pare run on a fresh copy of $1.
peak_rss() {
  local in=$1 name=$2
  rm -f "$name" "$name.old"
  cp "$in" "$name"
  /usr/bin/time -v "$pare" "$name" 2>&1 >/dev/null |
    awk -F': ' '/Maximum resident set size/ { print $2 }'
}

printf '%-8s %-4s %12s %12s %10s %14s\n' size kind 'pare MB/s' 'floor MB/s' pare/floor \
  'pare peak RSS'
for mb in "${sizes[@]}"; do
  for kind in css js; do
    in="$scratch/in-$mb.$kind"
    name="input.$kind"
    "$gen" "$kind" "$((mb * 1000000))" "$in"
    bytes=$(stat -c %s "$in")
    fresh="rm -f $name $name.old T OUT; cp $in $name; sync"
    time_runs pare.csv "$fresh" "$runs" "$pare $name"
    time_runs floor.csv "$fresh" "$runs" "sh -c 'cat $name > T && cat T > OUT'"
    rss=$(peak_rss "$in" "$name")
    awk -v b="$bytes" -v p="$(median pare.csv)" -v f="$(median floor.csv)" \
      -v mb="$mb" -v k="$kind" -v rss="$rss" 'BEGIN {
        printf "%-8s %-4s %12.0f %12.0f %10.2f %10.2f MiB\n",
          (mb >= 1000 ? mb / 1000 " GB" : mb " MB"), k, b / 1e6 / p, b / 1e6 / f, p / f,
          rss / 1024 }'
  done
done

# The per-file cost: pare on a 1 KB style sheet against a program that does nothing.
"$gen" css 1000 "$scratch/in-1k.css"
fresh="rm -f small.css small.css.old; cp $scratch/in-1k.css small.css"
time_runs small.csv "$fresh" 200 "$pare small.css"
time_runs true.csv "$fresh" 200 /bin/true
awk -v p="$(median small.csv)" -v t="$(median true.csv)" 'BEGIN {
  printf "\n1 KB file: pare %.3f ms, /bin/true %.3f ms, pare costs %.3f ms more\n",
    p * 1000, t * 1000, (p - t) * 1000 }'

if command -v esbuild >/dev/null 2>&1; then
  echo
  for kind in css js; do
    in="$scratch/in-10.$kind"
    name="input.$kind"
    fresh="rm -f $name $name.old out.$kind; cp $in $name"
    time_runs pare.csv "$fresh" "$runs" "$pare $name"
    time_runs esbuild.csv "$fresh" "$runs" \
      "esbuild --minify --log-level=error $name --outfile=out.$kind"
    awk -v p="$(median pare.csv)" -v e="$(median esbuild.csv)" -v k="$kind" 'BEGIN {
      printf "10 MB %-3s: esbuild --minify %.3f s, pare %.3f s: esbuild/pare %.1f\n",
        k, e, p, e / p }'
  done
fi
