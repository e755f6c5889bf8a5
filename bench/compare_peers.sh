#!/usr/bin/env bash
# Whole-process comparison of a full decode by extimg with the programs a
# user would pick instead: djpeg (libjpeg-turbo's own) and vips, on the same
# files in one run. Prints the best of several runs and the ratios.
set -euo pipefail
extimg=${1:?usage: compare_peers.sh PATH-TO-EXTIMG}
runs=${RUNS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "making test pictures in $work"
convert -size 6000x4000 plasma:fractal -seed 3 -quality 90 "$work/photo.jpg"
convert -size 2000x1500 plasma:fractal -seed 5 \( -size 2000x1500 radial-gradient:white-black \) \
  -alpha off -compose copy_opacity -composite -depth 8 "$work/alpha.png"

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

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

jpeg_ext=$(best_ms "$extimg" info --decode "$work/photo.jpg")
jpeg_djpeg=$(best_ms djpeg -outfile /dev/null "$work/photo.jpg")
jpeg_vips=$(best_ms vips copy "$work/photo.jpg" "$work/out.v")
png_ext=$(best_ms "$extimg" info --decode "$work/alpha.png")
png_vips=$(best_ms vips copy "$work/alpha.png" "$work/out.v")

printf '%-34s %8s\n' "decode" "best ms"
printf '%-34s %8d\n' "extimg JPEG 6000x4000" "$jpeg_ext"
printf '%-34s %8d   extimg/djpeg = %s\n' "djpeg JPEG 6000x4000" "$jpeg_djpeg" "$(ratio "$jpeg_ext" "$jpeg_djpeg")"
printf '%-34s %8d   extimg/vips  = %s\n' "vips copy JPEG 6000x4000" "$jpeg_vips" "$(ratio "$jpeg_ext" "$jpeg_vips")"
printf '%-34s %8d\n' "extimg PNG 2000x1500 RGBA" "$png_ext"
printf '%-34s %8d   extimg/vips  = %s\n' "vips copy PNG 2000x1500 RGBA" "$png_vips" "$(ratio "$png_ext" "$png_vips")"
