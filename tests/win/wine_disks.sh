#!/bin/sh
# Disks for the end-to-end tests of pare.exe under wine, made before them
# and removed after (a ctest fixture): `wine_disks.sh setup|cleanup DIR`.
#   DIR/full  a 64 KiB tmpfs, also mapped as a wine drive (its letter in
#             DIR/drive), for a disk that fills up;
#   DIR/ro    a tmpfs holding site.css, mounted read-only.
# Mounting needs root; elsewhere nothing is made, and the tests that need
# these skip, saying so.
set -u
dir=$2
prefix=${WINEPREFIX:-$HOME/.wine}
case $1 in
setup)
  sh "$0" cleanup "$dir"
  mkdir -p "$dir/full" "$dir/ro" || exit 1
  mount -t tmpfs -o size=64k tmpfs "$dir/full" 2>/dev/null || exit 0
  if mount -t tmpfs -o size=64k tmpfs "$dir/ro" 2>/dev/null; then
    printf 'a {\r\n\tcolor: red; /* x */\r\n}\r\n' >"$dir/ro/site.css"
    mount -o remount,ro "$dir/ro" || umount "$dir/ro"
  fi
  # The first free letter from P on; the tests reach the disk by Z: too.
  mkdir -p "$prefix/dosdevices"
  for letter in p q r s t u v w x y; do
    if ln -s "$dir/full" "$prefix/dosdevices/$letter:" 2>/dev/null; then
      echo "$letter" >"$dir/drive"
      break
    fi
  done
  ;;
cleanup)
  if [ -f "$dir/drive" ]; then
    link="$prefix/dosdevices/$(cat "$dir/drive"):"
    [ "$(readlink "$link")" = "$dir/full" ] && rm -f "$link"
  fi
  for m in full ro; do
    mountpoint -q "$dir/$m" 2>/dev/null && umount "$dir/$m"
  done
  rm -rf "$dir"
  ;;
esac
exit 0
