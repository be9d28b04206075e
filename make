#!/bin/sh
# ./make TARGET...: the Makefile's targets (run, test, windows, ...) on a
# machine that may not have GNU make yet, as a fresh minimal Debian has not:
# scripts/install-deps installs make with everything else the build needs,
# then GNU make runs the targets. Where make is installed, `make TARGET` does
# the same.
set -eu
cd "$(dirname -- "$0")"
self=$(pwd)/make

# GNU make on PATH, this script excepted (PATH may hold ".").
real_make() {
  old_ifs=$IFS
  IFS=:
  for d in ${PATH:-/usr/bin:/bin}; do
    [ -n "$d" ] || d=.
    if [ -x "$d/make" ] && [ ! -d "$d/make" ] && [ ! "$d/make" -ef "$self" ]; then
      IFS=$old_ifs
      echo "$d/make"
      return 0
    fi
  done
  IFS=$old_ifs
  return 1
}

if ! found=$(real_make); then
  bash scripts/install-deps
  found=$(real_make) || {
    echo "./make: GNU make is still missing after scripts/install-deps" >&2
    exit 1
  }
fi
exec "$found" "$@"
