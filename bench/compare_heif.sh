#!/usr/bin/env bash
# Whole-process comparison of extimg with vips on 12-megapixel photos, a
# HEIC with a stored 320 x 240 thumbnail, one without a stored thumbnail
# (whose thumbnail is made from the whole photo) and an AVIF, made here with
# libheif's encoder (heif-enc): the 200 x 150 thumbnail of `extimg thumb`
# beside vipsthumbnail's (both JPEG at quality 90), and the whole decode
# beside `vips avg` (which decodes and writes nothing). Prints the best and
# median wall time of several runs and the CPU time, with each output
# checked: the decode's size or mean, the thumbnail's size and pixels
# against Pillow's thumbnail of the photo the files were made from.
set -euo pipefail
extimg=${1:?usage: compare_heif.sh PATH-TO-EXTIMG}
runs=${RUNS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=timing.sh
source "$(dirname "$0")/timing.sh"
# vips runs a worker per core unless told otherwise; nothing here tells it.
unset VIPS_CONCURRENCY

echo "making test photos in $work"
convert -size 4032x3024 plasma:fractal -seed 3 -quality 92 "$work/photo.jpg"
heif-enc -q 85 -t 320 -o "$work/photo.heic" "$work/photo.jpg" >/dev/null
heif-enc -q 85 -o "$work/nothumb.heic" "$work/photo.jpg" >/dev/null
heif-enc -q 85 -p speed=9 -o "$work/photo.avif" "$work/photo.jpg" >/dev/null
"$python" -c "import sys; from PIL import Image
p = Image.open(sys.argv[1])
p.thumbnail((200, 150)); p.save(sys.argv[2])" "$work/photo.jpg" "$work/reference.png"
# Mean of the JPEG the files were made from: a lossy coding keeps it within
# a level or so.
mean=$(picture_mean "$work/photo.jpg")
near() { awk -v a="$1" -v b="$mean" 'BEGIN { d = a - b; if (d < 0) d = -d; printf "mean %.2f, %s", a, (d <= 2 ? "ok" : "WRONG") }'; }

for name in photo.heic nothumb.heic photo.avif; do
  photo=$work/$name
  table_header "4032 x 3024 $name"
  measure "$extimg" info --decode "$photo"
  ours=$wall_ms
  row "extimg info --decode $name" "$(grep -o '[0-9]\+ x [0-9]\+' "$work/.out" | tr -d ' ')"
  if have vips "vips avg $name"; then
    measure vips avg "$photo"
    row "vips avg $name" "all $cores; $(near "$(cat "$work/.out")"), extimg/this $(ratio "$ours" "$wall_ms")"
  fi
  measure "$extimg" thumb "$photo" "$work/ours.jpg" --size 200x150
  ours=$wall_ms
  row "extimg thumb $name --size 200x150" "$(check "$work/ours.jpg" 200x150 "$work/reference.png" 8)"
  if have vipsthumbnail "vipsthumbnail $name -s 200x150"; then
    measure vipsthumbnail "$photo" -s 200x150 -o "$work/thumb.jpg[Q=90]"
    row "vipsthumbnail $name -s 200x150" "all $cores; $(check "$work/thumb.jpg" 200x150 "$work/reference.png" 8), extimg/this $(ratio "$ours" "$wall_ms")"
  fi
done
