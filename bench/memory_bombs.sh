#!/usr/bin/env bash
# Peak memory of loading small files that describe large pictures: for each,
# the whole-process peak resident size of `extimg info --decode` (from
# /usr/bin/time -v), beside the size of the bitmap at the file's own depth.
# A load stays within about 1.25 times that bitmap plus a bounded working
# set, or is refused as too large (-2) when it would pass the load budget.
set -euo pipefail
extimg=${1:?usage: memory_bombs.sh PATH-TO-EXTIMG PATH-TO-MAKE_MEMORY_BOMBS}
maker=${2:?usage: memory_bombs.sh PATH-TO-EXTIMG PATH-TO-MAKE_MEMORY_BOMBS}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/files"
"$maker" "$work/files"

printf '%-26s %8s %10s %8s  %s\n' "file" "file KB" "bitmap MB" "peak MB" "result"
for file in "$work"/files/*; do
  name=$(basename "$file")
  # The header's facts: "NAME: W x H, B bits per pixel, ...".
  facts=$("$extimg" info "$file" 2>/dev/null || true)
  bitmap=$(echo "$facts" | awk '{ w = $2; h = $4 + 0; b = $5;
    printf "%.0f", int((w * b + 31) / 32) * 4 * h / 1048576 }')
  /usr/bin/time -v "$extimg" info --decode "$file" >"$work/out" 2>"$work/err" || true
  peak=$(awk '/Maximum resident set size/ { printf "%.0f", $6 / 1024 }' "$work/err")
  outcome=$(grep '^extimg info' "$work/err" | head -1 | sed 's/^extimg info: [^:]*: //' || true)
  [ -n "$outcome" ] || outcome="loaded, $(sed 's/^[^:]*: //' "$work/out")"
  printf '%-26s %8d %10s %8s  %s\n' "$name" $(( $(stat -c %s "$file") / 1024 )) "$bitmap" \
    "$peak" "$outcome"
done
