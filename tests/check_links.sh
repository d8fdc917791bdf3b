#!/bin/sh
# Fails when a relative link in README.md or a Markdown file under docs/
# names a file or directory that does not exist; the part after a '#' (a
# heading) is not checked, nor are links with a scheme (https:, mailto:)
# or links inside fenced code blocks.
set -uf
top=${1:?usage: check_links.sh SOURCE_DIR}
status=0
for doc in "$top/README.md" $(find "$top/docs" -name '*.md'); do
  dir=$(dirname "$doc")
  # Each link's target, one a line, from the "](target)" that ends it.
  targets=$(awk '/^ *```/ { code = !code; next }
    !code { while (match($0, /\]\([^) ]*[) ]/)) {
      print substr($0, RSTART + 2, RLENGTH - 3); $0 = substr($0, RSTART + RLENGTH) } }' "$doc")
  for target in $targets; do
    case $target in
      *:*) continue ;;
    esac
    path=${target%%#*}
    [ -z "$path" ] && continue
    if [ ! -e "$dir/$path" ]; then
      echo "${doc#"$top"/}: no such file: $target"
      status=1
    fi
  done
done
exit $status
