#!/usr/bin/env bash
# pare on inputs changed just before it runs, and on settled ones, against
# the floor, in one run.
#
#   bench/fresh.sh [BUILD_DIR]
#
# Inputs: a 100 MB style sheet and script (against the two-copy floor
# `cat IN > T && cat T > OUT`), and a 1 KB style sheet (against bench/floor,
# the per-file floor). Each round runs every command once per input and
# state, in turn, each on a fresh copy made untimed and synced to disk, then
# left 0.3 s:
#   settled: the copy is made under its name, so it is 0.3 s old at least;
#   fresh:   the copy is renamed to its name just before the command starts,
#            as a build step that writes a file and minifies it at once.
# Times are taken round by round, ratios and differences against the floor
# of the same round, and medians printed for each state apart. Each timed run records
# how old its input's change time was when the command started (at least:
# measured from the end of the rename), so that a fresh run that was in
# fact settled shows. Whether pare read the input a second time (its
# content check) or waited for the clock is not visible in its output: each
# state's extra probe runs, traced with strace, count the input read again
# from its start and the sleeps. BEFORE=PATH adds another pare binary as a
# command of its own (the build to compare with). ROUNDS sets the rounds
# (default 7; the 1 KB file runs 15 times as many), PROBES the traced runs
# per state (default 5). BUILD_DIR holds pare, bench/gen_input and
# bench/floor (default: build-bench).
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
probes=${PROBES:-5}
for tool in "$pare" "$gen" "$floor"; do
  [ -x "$tool" ] || { echo "no $tool: run make bench first" >&2; exit 1; }
done

names=(pare)
cmds=("$pare")
if [ -n "${BEFORE:-}" ]; then
  names+=(before)
  cmds+=("$(realpath "$BEFORE")")
fi

scratch=$(mktemp -d "${SCRATCH_DIR:-/var/tmp}/pare-fresh.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/work"
cd "$scratch/work"

"$gen" css 100000000 "$scratch/in-100.css"
"$gen" js 100000000 "$scratch/in-100.js"
"$gen" css 1000 "$scratch/in-1k.css"

now_us() { echo "${EPOCHREALTIME/./}"; }

# One round of one input in one state: a fresh copy for each command, in a
# directory of its own (made untimed and synced to disk; the same pause of
# 0.3 s after that for both states), then each command in turn, the order
# turned by one every round so that none always comes first after the
# pause. Appends "state name round label microseconds age_us" to $times.
run_round() {
  local state=$1 in=$2 name=$3 r=$4 count=${#tools[@]} i k start end age renamed
  rm -rf "$scratch/work" && mkdir "$scratch/work"
  for k in "${!tools[@]}"; do
    mkdir "$scratch/work/$k"
    cp "$in" "$scratch/work/$k/copy"
    [ "$state" = settled ] && mv "$scratch/work/$k/copy" "$scratch/work/$k/$name"
  done
  sync
  sleep 0.3
  for ((i = 0; i < count; i++)); do
    k=$(((i + r) % count))
    cd "$scratch/work/$k"
    if [ "$state" = fresh ]; then
      mv copy "$name"
      renamed=$(now_us)
    fi
    if [ "${tools[$k]}" = cat ]; then
      start=$(now_us)
      sh -c "cat $name > T && cat T > OUT"
    else
      start=$(now_us)
      "${tools[$k]}" "$name" >/dev/null
    fi
    end=$(now_us)
    if [ "$state" = fresh ]; then age=$((start - renamed)); else age=300000; fi
    # The first round warms the caches and is not counted.
    [ "$r" -gt 0 ] && echo "$state $name $r ${labels[$k]} $((end - start)) $age" >>"$times"
  done
  cd "$scratch"
}

# The traced probe: "reads_again waits" for one run of pare.
probe_once() {
  local state=$1 in=$2 name=$3 tool=$4
  rm -rf "$scratch/work" && mkdir "$scratch/work"
  cp "$in" "$scratch/work/copy"
  sync
  [ "$state" = settled ] && mv "$scratch/work/copy" "$scratch/work/$name" && sleep 0.3
  (cd "$scratch/work" && strace -f -qq --seccomp-bpf -o "$scratch/trace" -e trace=openat,pread64,nanosleep,clock_nanosleep \
    sh -c "[ -e copy ] && mv copy $name; exec $tool $name")
  awk -v name="$name" '
    $0 ~ "openat\\(3, \"" name "\"" { split($0, p, "= "); fd = p[2] + 0 }
    fd && $0 ~ "pread64\\(" fd ", .*, 0\\) = " { again++ }
    /nanosleep\(/ { waits++ }
    END { print again + 0, waits + 0 }' "$scratch/trace"
}

times="$scratch/times"
: >"$times"
inputs=("in-100.css input.css cat" "in-100.js input.js cat" "in-1k.css small.css floor")
for entry in "${inputs[@]}"; do
  read -r in name base <<<"$entry"
  n=$rounds
  [ "$base" = floor ] && n=$((rounds * 15))
  tools=("${cmds[@]}")
  labels=("${names[@]}")
  if [ "$base" = floor ]; then tools+=("$floor"); else tools+=(cat); fi
  labels+=(floor)
  for ((r = 0; r <= n; r++)); do
    for state in settled fresh; do
      run_round "$state" "$scratch/$in" "$name" "$r"
    done
  done
  for state in settled fresh; do
    for ((p = 0; p < probes; p++)); do
      for k in "${!names[@]}"; do
        echo "probe $state $name ${names[$k]} $(probe_once "$state" "$scratch/$in" "$name" "${cmds[$k]}")" >>"$times"
      done
    done
  done
done

echo "uptime:$(uptime)"
awk -v names="${names[*]}" '
  function median(a, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  $1 == "probe" { key = $2 " " $3 " " $4; pn[key]++; if ($5 > 0) again[key]++; if ($6 > 0) waited[key]++; next }
  {
    key = $1 " " $2; t[key, $4, $3] = $5; if ($3 > rounds[key]) rounds[key] = $3
    if ($4 != "floor") { if (!(key SUBSEP $4 in minage) || $6 < minage[key, $4]) minage[key, $4] = $6 }
    if (!(key in seen)) { seen[key] = 1; order[++nk] = key }
  }
  END {
    k = split(names, cmd, " ")
    printf "%-8s %-11s %-7s %11s %11s %9s %9s %11s %13s\n", "state", "input", "command", "median ms",
      "floor ms", "ratio", "diff ms", "min age ms", "probes: again/waited"
    for (i = 1; i <= nk; i++) {
      key = order[i]; n = rounds[key]
      for (c = 1; c <= k; c++) {
        for (r = 1; r <= n; r++) {
          s[r] = t[key, cmd[c], r]; f[r] = t[key, "floor", r]; q[r] = s[r] / f[r]; d[r] = s[r] - f[r]
        }
        pk = key " " cmd[c]
        printf "%-8s %-11s %-7s %11.3f %11.3f %9.3f %9.3f %11.1f %8d/%d of %d\n",
          substr(key, 1, index(key, " ") - 1), substr(key, index(key, " ") + 1), cmd[c],
          median(s, n) / 1e3, median(f, n) / 1e3, median(q, n), median(d, n) / 1e3,
          minage[key, cmd[c]] / 1e3, again[pk], waited[pk], pn[pk]
      }
    }
  }' "$times"

for kind in css js; do
  cp "$scratch/in-100.$kind" "$scratch/work/rss.$kind"
  for k in "${!names[@]}"; do
    rm -f "$scratch/work/rss.$kind.old"
    [ -e "$scratch/work/rss.$kind" ] || cp "$scratch/in-100.$kind" "$scratch/work/rss.$kind"
    (cd "$scratch/work" && /usr/bin/time -v "${cmds[$k]}" "rss.$kind" 2>&1 >/dev/null) |
      awk -F': ' -v c="${names[$k]}" -v kind="$kind" '/Maximum resident set size/ {
        printf "peak RSS, 100 MB %s, %s: %.2f MiB\n", kind, c, $2 / 1024 }'
    rm -f "$scratch/work/rss.$kind"
  done
done
