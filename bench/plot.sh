#!/usr/bin/env bash
# Throughput against file size, as an SVG for the README.
#
#   bench/plot.sh [--big] [BUILD_DIR]     runs bench/e2e.sh, then plots it
#   bench/plot.sh --from RESULTS          plots a saved run of bench/e2e.sh
#
# Plots pare and the floor (two plain copies of the data, see e2e.sh) in MB/s
# against the file size, style sheets and scripts apart, log axes, and
# esbuild --minify at 10 MB where e2e.sh timed it (where it is installed).
# Writes docs/throughput.txt (the run's own table, which the plot is made
# from) and docs/throughput.svg. Installs gnuplot (gnuplot-nox) if missing.
set -euo pipefail
cd "$(dirname "$0")/.."

results=docs/throughput.txt
if [ "${1:-}" = "--from" ]; then
  results=${2:?usage: bench/plot.sh --from RESULTS}
else
  bench_args=()
  if [ "${1:-}" = "--big" ]; then
    bench_args+=(--big)
    shift
  fi
  build=${1:-build-bench}
  # pare and the input generator only, in the benchmarks' Release build.
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPARE_BENCH=ON -DPARE_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)" --target pare gen_input >/dev/null
  mkdir -p docs
  bench/e2e.sh "${bench_args[@]}" "$build" | tee "$results.new"
  mv "$results.new" "$results"
fi

if ! command -v gnuplot >/dev/null 2>&1; then
  echo "installing: gnuplot-nox" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >&2
  apt-get install -y -q --no-install-recommends gnuplot-nox >&2
fi

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
# One file per series, "MB MB/s" lines: the table's rows ("10 MB css 992 671
# 0.68 1.63 MiB", sizes also in GB) and the esbuild lines ("10 MB css: esbuild
# --minify 3.1 s, pare 0.01 s: ...").
awk -v dir="$data" '
  $2 == "MB" || $2 == "GB" {
    mb = $2 == "GB" ? $1 * 1000 : $1
    if ($3 == "css" || $3 == "js") {
      print mb, $4 > (dir "/pare-" $3)
      print mb, $5 > (dir "/floor-" $3)
    } else if ($4 == "esbuild") {
      kind = $3; sub(":", "", kind)
      print mb, mb / $6 > (dir "/esbuild-" kind)
    }
  }' "$results"
[ -s "$data/pare-css" ] || { echo "no throughput table in $results" >&2; exit 1; }

plots=()
add() {  # file, title, style
  [ -s "$data/$1" ] && plots+=("'$data/$1' using 1:2 title '$2' $3")
  return 0
}
add pare-css 'pare, style sheets' "with linespoints lw 2 pt 7 lc rgb '#1b6ac9'"
add pare-js 'pare, scripts' "with linespoints lw 2 pt 5 lc rgb '#d9480f'"
add floor-css 'floor (2 copies), style sheets' "with linespoints dt 2 pt 6 lc rgb '#1b6ac9'"
add floor-js 'floor (2 copies), scripts' "with linespoints dt 2 pt 4 lc rgb '#d9480f'"
add esbuild-css 'esbuild --minify, style sheets' "with points pt 9 ps 1.5 lc rgb '#2b8a3e'"
add esbuild-js 'esbuild --minify, scripts' "with points pt 11 ps 1.5 lc rgb '#2b8a3e'"
list=$(IFS=,; echo "${plots[*]}")

gnuplot <<GNUPLOT
set terminal svg size 720,440 dynamic font 'sans,12' background '#ffffff'
set output 'docs/throughput.svg'
set title 'Throughput against file size (warm cache, median of runs)'
set logscale xy
set xlabel 'file size (MB)'
set ylabel 'MB/s'
set format y '%g'
set xrange [0.7:*]
set offsets 0, graph 0.05, 0, 0
set grid xtics ytics mxtics mytics lc rgb '#dddddd'
set key right bottom box opaque
plot $list
GNUPLOT
echo "docs/throughput.svg from $results"
