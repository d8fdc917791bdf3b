#!/usr/bin/env bash
# pare against what a user would run instead, on the same real files, as a
# picture for the README.
#
#   bench/plot.sh [PARE]          measures, then draws
#   bench/plot.sh --from FIGURES  draws a saved figures file again
#
# Installs esbuild and lightningcss (pinned) and the packages of
# bench/npm_packages.sh into a scratch directory (never into the source
# tree; nothing they ship is run but the two tools' own binaries), and makes
# style sheets and scripts of about 1 KB, 100 KB, 1 MB, 10 MB and 100 MB
# from their readable builds: whole files, each followed by a line break,
# taken in the order below and round again, each one only while it still
# fits. Only files that every tool accepts so joined are used (not the ES
# modules, whose top-level names collide once repeated; not foundation.css,
# which lightningcss rejects). On each input it times pare (default build/pare:
# run `make` first), the floor (bench/floor.c, built here: the input copied
# twice inside the kernel, kept as NAME.old and replaced, which is what pare
# does on disk without its rules), `esbuild --minify-whitespace` and, on
# style sheets, `lightningcss --minify`: the median of several warm-cache
# runs (hyperfine), each on a fresh copy made untimed, and the peak RSS of
# one run (/usr/bin/time). Writes docs/throughput.txt (the date, the
# machine's load, the versions, the inputs and the table) and, from it,
# docs/throughput.svg. Installs what it lacks of node, npm, hyperfine, GNU
# time, gnuplot and a C compiler; SCRATCH_DIR picks where the scratch
# directory goes (default /var/tmp).
set -euo pipefail
scratch=
data=
trap 'rm -rf "$scratch" "$data"' EXIT
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/.."
figures=docs/throughput.txt

# The parser-based peers, pinned.
esbuild_version=0.24.0
lightningcss_version=1.27.0

# The inputs' files, below node_modules/, big builds first; the last small
# ones make up the 1 KB inputs and fill what is left of the others.
css_files=(
  bootstrap/dist/css/bootstrap.css bulma/css/bulma.css purecss/build/pure.css
  animate.css/animate.css normalize.css/normalize.css leaflet/dist/leaflet.css
  @fortawesome/fontawesome-free/css/all.css font-awesome/css/font-awesome.css
  bootstrap-icons/font/bootstrap-icons.css
  purecss/build/buttons-core.css purecss/build/grids-core.css
)
js_files=(
  jquery/dist/jquery.js lodash/lodash.js underscore/underscore.js backbone/backbone.js
  moment/moment.js vue/dist/vue.global.js react/umd/react.development.js
  react-dom/umd/react-dom.development.js d3/dist/d3.js axios/dist/axios.js
  handlebars/dist/handlebars.js leaflet/dist/leaflet-src.js alpinejs/dist/cdn.js
  bootstrap/dist/js/bootstrap.js foundation-sites/dist/js/foundation.js
  @fortawesome/fontawesome-free/js/all.js
  lodash/clamp.js lodash/identity.js
)
# Target sizes in bytes, their labels, and the timed runs at each.
sizes=(1000 100000 1000000 10000000 100000000)
labels=(1KB 100KB 1MB 10MB 100MB)
runs=(40 20 10 5 3)

measure() {
  local pare
  pare=$(realpath "${1:-build/pare}")
  [ -x "$pare" ] || { echo "no pare at $pare: run make first" >&2; exit 1; }
  local missing=()
  command -v node >/dev/null 2>&1 || missing+=(nodejs)
  command -v npm >/dev/null 2>&1 || missing+=(npm)
  command -v hyperfine >/dev/null 2>&1 || missing+=(hyperfine)
  command -v cc >/dev/null 2>&1 || missing+=(gcc)
  [ -x /usr/bin/time ] || missing+=(time)
  install_missing "${missing[@]}"

  scratch=$(mktemp -d "${SCRATCH_DIR:-/var/tmp}/pare-plot.XXXXXX")
  # shellcheck source=bench/npm_packages.sh
  source "$here/npm_packages.sh"
  echo "installing esbuild, lightningcss and ${#packages[@]} packages into $scratch" >&2
  # --ignore-scripts: nothing the packages ship is run. The peers' binaries
  # come in their platform packages and are run from there, without the
  # node wrapper that would add its start to every run.
  npm install --prefix "$scratch" --no-audit --no-fund --no-package-lock --ignore-scripts \
    --loglevel=error "esbuild@$esbuild_version" "lightningcss-cli@$lightningcss_version" \
    "${packages[@]}" >&2
  local modules=$scratch/node_modules
  local esbuild lightningcss
  esbuild=$(ls "$modules"/@esbuild/linux-*/bin/esbuild)
  lightningcss=$(ls "$modules"/lightningcss-cli-linux-*/lightningcss)
  local floor=$scratch/floor
  cc -O2 -static -o "$floor" "$here/floor.c"

  mkdir "$scratch/work"
  cd "$scratch/work"
  {
    echo "# bench/plot.sh, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uname -sm)"
    echo "# load at the start: $(uptime)"
    echo "# pare: $("$pare" --version 2>&1 | head -n1 | cut -d: -f1); floor: bench/floor.c;" \
      "esbuild $esbuild_version --minify-whitespace; lightningcss-cli $lightningcss_version --minify"
    echo "# median of warm-cache runs (hyperfine), each on a fresh copy; peak RSS of one run"
    echo "# inputs: whole files of the packages in bench/npm_packages.sh, joined by line breaks"
    printf '%-6s %-4s %10s %6s %-13s %5s %10s %10s %10s\n' \
      '#size' kind bytes files tool runs 'median s' 'MB/s' 'peak MiB'
  } >"$here/../$figures.new"

  local i kind
  for i in "${!sizes[@]}"; do
    for kind in css js; do
      local pool=("${css_files[@]}")
      [ "$kind" = js ] && pool=("${js_files[@]}")
      local in=$scratch/in-${labels[$i]}.$kind
      local count
      count=$(join_files "$modules" "${sizes[$i]}" "$in" "${pool[@]}")
      local bytes name=input.$kind
      bytes=$(stat -c %s "$in")
      local fresh="rm -f $name $name.old $name.floor-new out.$kind; cp $in $name; sync"
      local names=(pare floor esbuild) cmds=("$pare $name" "$floor $name"
        "$esbuild $name --minify-whitespace --log-level=error --outfile=out.$kind")
      if [ "$kind" = css ]; then
        names+=(lightningcss)
        cmds+=("$lightningcss --minify $name -o out.$kind")
      fi
      local j
      for j in "${!names[@]}"; do
        hyperfine -N --style none --warmup 1 --runs "${runs[$i]}" --prepare "sh -c '$fresh'" \
          --export-csv run.csv "${cmds[$j]}" >/dev/null 2>&1 ||
          { echo "${names[$j]} failed on $in" >&2; exit 1; }
        local median peak
        median=$(awk -F, 'NR == 2 { print $4 }' run.csv)
        sh -c "$fresh"
        # shellcheck disable=SC2086
        peak=$(/usr/bin/time -f %M ${cmds[$j]} 2>&1 >/dev/null | tail -n1)
        awk -v l="${labels[$i]}" -v k="$kind" -v b="$bytes" -v c="$count" -v t="${names[$j]}" \
          -v r="${runs[$i]}" -v m="$median" -v p="$peak" 'BEGIN {
            printf "%-6s %-4s %10d %6d %-13s %5d %10.5f %10.1f %10.1f\n",
              l, k, b, c, t, r, m, b / 1e6 / m, p / 1024 }' | tee -a "$here/../$figures.new"
      done
    done
  done
  echo "# load at the end: $(uptime)" >>"$here/../$figures.new"
  cd "$here/.."
  mv "$figures.new" "$figures"
}

# Writes to OUT whole files from the pool (below MODULES), each followed by
# a line break, in order and round again, each only while it fits in SIZE
# bytes; prints how many it took.
join_files() {
  local modules=$1 size=$2 out=$3
  shift 3
  local list=() total=0 taken=1 f n
  while [ "$taken" = 1 ]; do
    taken=0
    for f in "$@"; do
      n=$(($(stat -c %s "$modules/$f") + 1))
      if [ $((total + n)) -le "$size" ]; then
        list+=("$modules/$f")
        total=$((total + n))
        taken=1
      fi
    done
  done
  for f in "${list[@]}"; do
    cat "$f"
    echo
  done >"$out"
  echo "${#list[@]}"
}

# Installs the Debian packages named, if any.
install_missing() {
  [ "$#" -gt 0 ] || return 0
  echo "installing: $*" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >&2
  apt-get install -y -q --no-install-recommends "$@" >&2
}

draw() {
  command -v gnuplot >/dev/null 2>&1 || install_missing gnuplot-nox
  data=$(mktemp -d)
  # One file per tool and kind: "bytes MB/s peak-MiB" lines.
  awk -v dir="$data" '!/^#/ && NF == 9 {
    print $3, $8, $9 > (dir "/" $5 "-" $2) }' "$1"
  [ -s "$data/pare-css" ] || { echo "no figures in $1" >&2; exit 1; }

  local series=()
  # file, title, style
  add() { [ -s "$data/$1" ] && series+=("'$data/$1' using (\$1/1e6):COLUMN title '$2' $3"); return 0; }
  add pare-css 'pare, style sheets' "with linespoints lw 2 pt 7 lc rgb '#1b6ac9'"
  add pare-js 'pare, scripts' "with linespoints lw 2 dt 2 pt 6 lc rgb '#1b6ac9'"
  add floor-css 'floor, style sheets' "with linespoints lw 1 pt 5 lc rgb '#777777'"
  add floor-js 'floor, scripts' "with linespoints lw 1 dt 2 pt 4 lc rgb '#777777'"
  add esbuild-css 'esbuild --minify-whitespace, style sheets' \
    "with linespoints lw 2 pt 9 lc rgb '#2b8a3e'"
  add esbuild-js 'esbuild --minify-whitespace, scripts' \
    "with linespoints lw 2 dt 2 pt 8 lc rgb '#2b8a3e'"
  add lightningcss-css 'lightningcss --minify, style sheets' \
    "with linespoints lw 2 pt 13 lc rgb '#c2255c'"
  local list
  list=$(IFS=,; echo "${series[*]}")

  gnuplot <<GNUPLOT
set terminal svg size 1000,560 dynamic font 'sans,12' background '#ffffff'
set output 'docs/throughput.svg'
set multiplot layout 1,2 title 'pare, the floor and two parser-based minifiers on the same real files (warm cache)'
# Both panels end at the same height; the one key sits below them.
set bmargin at screen 0.27
set tmargin at screen 0.86
set logscale xy
set xlabel 'file size'
set xtics ('1 KB' 1e-3, '10 KB' 1e-2, '100 KB' 0.1, '1 MB' 1, '10 MB' 10, '100 MB' 100)
set xrange [6e-4:160]
set format y '%g'
set grid xtics ytics lc rgb '#dddddd'
set title 'throughput (MB/s, higher is better)'
set key at screen 0.5, 0.02 center bottom vertical maxrows 4 box font 'sans,11' samplen 3
plot ${list//COLUMN/2}
set title 'peak memory (MiB, lower is better)'
unset key
plot ${list//COLUMN/3}
unset multiplot
GNUPLOT
  echo "docs/throughput.svg from $1"
}

if [ "${1:-}" = "--from" ]; then
  draw "${2:?usage: bench/plot.sh --from FIGURES}"
else
  measure "${1:-}"
  draw "$figures"
fi
