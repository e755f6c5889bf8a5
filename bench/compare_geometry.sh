#!/usr/bin/env bash
# Whole-process comparison of turning, flipping and resizing a 6000 x 4000
# photo with extimg and with the programs a user would pick instead: vips
# and ImageMagick, on the same file in one run. Each job reads the JPEG and
# writes an uncompressed picture (extimg and ImageMagick BMP, vips PPM: its
# BMP writer goes through ImageMagick). Prints the best of several runs and
# the ratios.
set -euo pipefail
extimg=${1:?usage: compare_geometry.sh PATH-TO-EXTIMG}
runs=${RUNS:-7}
magick=$(command -v convert-im6.q16 || command -v convert)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "making a 6000 x 4000 photo in $work"
"$magick" -size 6000x4000 plasma:fractal -seed 3 -quality 90 "$work/photo.jpg"

# Best wall time of $runs runs in milliseconds, or "failed".
best_ms() {
  local best=
  for _ in $(seq "$runs"); do
    local start end ms
    start=$(date +%s%N)
    if ! "$@" >/dev/null 2>&1; then echo failed; return; fi
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

ratio() {
  if [ "$1" = failed ] || [ "$2" = failed ]; then echo "-"; return; fi
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'
}

# One job: extimg, vips and ImageMagick, with extimg's time over each peer's.
job() {
  local name=$1 ext=$2 vips_time=$3 magick_time=$4
  printf '%-26s %10s %10s %10s   extimg/vips %5s   extimg/magick %5s\n' "$name" "$ext" \
    "$vips_time" "$magick_time" "$(ratio "$ext" "$vips_time")" "$(ratio "$ext" "$magick_time")"
}

p=$work/photo.jpg
printf '%-26s %10s %10s %10s   (best ms of %d)\n' "job" "extimg" "vips" "magick" "$runs"
job "rotate 90" \
  "$(best_ms "$extimg" rotate "$p" "$work/out.bmp" 90)" \
  "$(best_ms vips rot "$p" "$work/out.ppm" d90)" \
  "$(best_ms "$magick" "$p" -rotate 90 "$work/out.bmp")"
job "flip top to bottom" \
  "$(best_ms "$extimg" flip "$p" "$work/out.bmp" --vertical)" \
  "$(best_ms vips flip "$p" "$work/out.ppm" vertical)" \
  "$(best_ms "$magick" "$p" -flip "$work/out.bmp")"
job "resize to 1200 x 800" \
  "$(best_ms "$extimg" resize "$p" "$work/out.bmp" --size 1200x800 --mode resample)" \
  "$(best_ms vips resize "$p" "$work/out.ppm" 0.2)" \
  "$(best_ms "$magick" "$p" -resize 1200x800 "$work/out.bmp")"
