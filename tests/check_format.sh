#!/bin/sh
# Fails when a C++ source under SOURCE_DIR differs from what clang-format
# makes of it (.clang-format at the top). Exit 77 (skipped) without clang-format.
set -u
top=${1:?usage: check_format.sh SOURCE_DIR}
if ! command -v clang-format >/dev/null 2>&1; then
  echo "clang-format is not installed: format not checked"
  exit 77
fi
status=0
for f in $(find "$top/src" "$top/tests" "$top/bench" "$top/fuzz" -name '*.cpp' -o -name '*.h'); do
  clang-format --dry-run -Werror "$f" || status=1
done
exit $status
