#!/usr/bin/env bash
# Runs each fuzz target for SECONDS from a seed corpus made of the test
# fixtures and examples. Usage: fuzz/run.sh BUILD_DIR SECONDS
# A finding stops the run with the input saved under BUILD_DIR/fuzz/findings/;
# add it to the unit tests as a regression case.
set -euo pipefail
build=${1:-build-fuzz}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
work="$build/fuzz"
mkdir -p "$work/findings"

# Each seed is a source file behind the target's header bytes.
seed() {  # seed TARGET HEADER_BYTES(printf format)...
  local target=$1 header=$2 dir="$work/corpus-$1"
  mkdir -p "$dir"
  for f in "$root"/tests/fixtures/*.css "$root"/tests/fixtures/*.js "$root"/examples/*; do
    [ -f "$f" ] || continue
    { printf "$header"; cat "$f"; } > "$dir/seed-$(basename "$f")"
  done
}
seed fuzz_passes '\000\000\100'            # kind css, chunk limit 66
seed fuzz_passes '\001\001\000'            # kind js, chunk limit 258
seed fuzz_file_passes '\000'                # kind css
seed fuzz_file_passes '\001'                # kind js
seed fuzz_text_reader '\000\007\040\003\001\002\177'  # capacity 9, limit 32, reads of 1, 2, 127
seed fuzz_check_lexers '\006'                # css, pieces of 4 bytes
seed fuzz_check_lexers '\041'                # js, pieces of 17 bytes

for target in fuzz_passes fuzz_file_passes fuzz_text_reader fuzz_check_lexers; do
  echo "fuzzing $target for ${seconds}s"
  "$work/$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
    -artifact_prefix="$work/findings/$target-" "$work/corpus-$target" 2>&1 | tail -n 12
done
