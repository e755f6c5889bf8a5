#!/usr/bin/env bash
# Whole-process comparison of extimg with vips on 12-megapixel photos, a
# HEIC with a stored 320 x 240 thumbnail and an AVIF, made here with
# libheif's encoder (heif-enc): the 200 x 150 thumbnail of `extimg thumb`
# beside vipsthumbnail's, and the whole decode beside `vips copy`. Prints the
# best wall time of several runs, with the ratios.
set -euo pipefail
extimg=${1:?usage: compare_heif.sh PATH-TO-EXTIMG}
runs=${RUNS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# Best wall time of $runs runs, in milliseconds.
best_ms() {
  local best=
  for _ in $(seq "$runs"); do
    local start end ms
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

echo "making test photos in $work"
convert -size 4032x3024 plasma:fractal -seed 3 -quality 92 "$work/photo.jpg"
heif-enc -q 85 -t 320 -o "$work/photo.heic" "$work/photo.jpg" >/dev/null
heif-enc -q 85 -p speed=9 -o "$work/photo.avif" "$work/photo.jpg" >/dev/null

printf '%-44s %8s\n' "4032 x 3024" "best ms"
for kind in heic avif; do
  photo="$work/photo.$kind"
  ours=$(best_ms "$extimg" info --decode "$photo")
  vips_whole=$(best_ms vips copy "$photo" "$work/out.v")
  vips_thumb=$(best_ms vipsthumbnail "$photo" -s 200x150 -o "$work/thumb.jpg")
  printf '%-44s %8d\n' "extimg info --decode photo.$kind" "$ours"
  printf '%-44s %8d   extimg/vips = %s\n' "vips copy photo.$kind out.v" "$vips_whole" \
    "$(ratio "$ours" "$vips_whole")"
  ours_thumb=$(best_ms "$extimg" thumb "$photo" "$work/ours.jpg" --size 200x150)
  printf '%-44s %8d\n' "vipsthumbnail photo.$kind -s 200x150" "$vips_thumb"
  printf '%-44s %8d   extimg/vipsthumbnail = %s\n' "extimg thumb photo.$kind --size 200x150" \
    "$ours_thumb" "$(ratio "$ours_thumb" "$vips_thumb")"
done
