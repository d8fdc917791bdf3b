#!/usr/bin/env bash
# What each of pare's threads does over one run on a 100 MB input, from the
# kernel's scheduler and system-call trace points (perf record), so that
# nothing is added to pare itself.
#
#   bench/timeline.sh [BUILD_DIR] [css|js] [settled|fresh]
#
# Prints one line per thread, one letter per BUCKET_MS (default 2) of the
# run, the activity that took most of that slice:
#   #  working (in pare's own code)     r  read      P  pread (read back)
#   w  write                            c  close     s  any other call
#   z  waiting for the other thread (futex, sched_yield)
#   -  runnable but another process held the core   .  not started or ended
# then each thread's milliseconds in each. Needs perf and its trace points
# (run as root). BUILD_DIR holds pare and bench/gen_input (build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build-bench}")
kind=${2:-js}
state=${3:-settled}
bucket_ms=${BUCKET_MS:-2}
scratch=$(mktemp -d "${SCRATCH_DIR:-/var/tmp}/pare-timeline.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

"$build/bench/gen_input" "$kind" 100000000 "$scratch/copy"
sync
[ "$state" = settled ] && mv "$scratch/copy" "$scratch/input.$kind" && sleep 0.3
cd "$scratch"
perf record -a -q -o perf.data -e sched:sched_switch -e raw_syscalls:sys_enter \
  -e raw_syscalls:sys_exit -- sh -c "[ -e copy ] && mv copy input.$kind; exec $build/pare input.$kind" \
  >/dev/null 2>&1
perf script -i perf.data -F comm,tid,time,event,trace 2>/dev/null | awk -v bucket="$((bucket_ms * 1000))" '
  function name(nr) {
    if (nr == 0) return "r"; if (nr == 1) return "w"; if (nr == 17) return "P"
    if (nr == 202 || nr == 24) return "z"; if (nr == 3) return "c"; return "s"
  }
  # Adds the time from the thread`s last event to `t` to what it was doing.
  function account(tid, t,   what, from, b, end) {
    if (!(tid in last)) return
    if (!on[tid]) what = (sys[tid] == "z" ? "z" : (runnable[tid] ? "-" : (sys[tid] != "" ? sys[tid] : "-")))
    else what = (sys[tid] != "" ? sys[tid] : "#")
    from = last[tid]
    while (from < t) {
      b = int(from / bucket)
      end = (b + 1) * bucket
      if (end > t) end = t
      slot[tid, b, what] += end - from
      total[tid, what] += end - from
      if (b > maxb) maxb = b
      from = end
    }
    last[tid] = t
  }
  {
    tid = $2; sub(":", "", $3); t = int($3 * 1e6 + 0.5)
    if (t0 == 0) t0 = t
    t -= t0
    if ($1 != "pare" && $4 != "sched:sched_switch:") next
  }
  # A thread`s own call: it is on its core.
  $4 == "raw_syscalls:sys_enter:" { if (!(tid in last)) { last[tid] = t; threads[++nt] = tid }
    account(tid, t); on[tid] = 1; sys[tid] = name($6 + 0); next }
  $4 == "raw_syscalls:sys_exit:" { account(tid, t); on[tid] = 1; sys[tid] = ""; next }
  $4 == "sched:sched_switch:" {
    prev = ""; next_pid = ""; pstate = ""
    for (i = 5; i <= NF; i++) {
      if ($i ~ /^prev_pid=/) prev = substr($i, 10)
      if ($i ~ /^prev_state=/) pstate = substr($i, 12)
      if ($i ~ /^next_pid=/) next_pid = substr($i, 10)
    }
    if (prev in last) { account(prev, t); on[prev] = 0; runnable[prev] = pstate ~ /^R/ }
    if (next_pid in last) { account(next_pid, t); on[next_pid] = 1 }
  }
  END {
    split("# r w P c s z -", cats, " ")
    for (n = 1; n <= nt; n++) {
      tid = threads[n]; line = ""
      for (b = 0; b <= maxb; b++) {
        best = "."; bt = 0
        for (c = 1; c <= 8; c++) if (slot[tid, b, cats[c]] > bt) { bt = slot[tid, b, cats[c]]; best = cats[c] }
        line = line best
      }
      printf "thread %d: %s\n", n, line
    }
    printf "\n%-9s", "ms"
    for (c = 1; c <= 8; c++) printf "%8s", cats[c]
    printf "\n"
    for (n = 1; n <= nt; n++) {
      printf "thread %d ", n
      for (c = 1; c <= 8; c++) printf "%8.1f", total[threads[n], cats[c]] / 1000
      printf "\n"
    }
  }'
