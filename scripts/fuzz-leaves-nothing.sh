#!/bin/sh
# Runs each fuzz target given (path, then its seed folder) over its seeds with
# a temporary directory of its own, and fails if anything is left in it.
set -e
tmp=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$tmp" "$work" "$tmp.log"' EXIT
while [ $# -ge 2 ]; do
  target=$1 seeds=$2
  shift 2
  # New inputs go to a folder of our own, never into the seeds.
  mkdir "$work/$(basename "$target")"
  TMPDIR=$tmp "$target" -runs=30 -seed=1 "$work/$(basename "$target")" "$seeds" >"$tmp.log" 2>&1 || { cat "$tmp.log"; exit 1; }
  left=$(ls -A "$tmp")
  if [ -n "$left" ]; then
    echo "$(basename "$target") left behind: $left"
    exit 1
  fi
done
echo "nothing left behind"
