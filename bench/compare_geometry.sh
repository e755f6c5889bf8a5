#!/usr/bin/env bash
# Whole-process comparison of turning, flipping and resizing a 6000 x 4000
# photo with extimg and with the programs a user would pick instead: vips
# and ImageMagick, on the same file in one run. Each job reads the JPEG and
# writes a JPEG at quality 90 with 4:2:0 chroma, as extimg does. Prints the
# best and median of several runs, the CPU time, and a check of each output:
# its size, and its pixels against Pillow's turn, flip or resize of the photo.
set -euo pipefail
extimg=${1:?usage: compare_geometry.sh PATH-TO-EXTIMG}
runs=${RUNS:-7}
magick=$(command -v convert-im6.q16 || command -v convert)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=timing.sh
source "$(dirname "$0")/timing.sh"

echo "making a 6000 x 4000 photo in $work"
"$magick" -size 6000x4000 plasma:fractal -seed 3 -quality 90 "$work/photo.jpg"
p=$work/photo.jpg
"$python" -c "import sys; from PIL import Image
p = Image.open(sys.argv[1])
p.transpose(Image.Transpose.ROTATE_270).save(sys.argv[2] + '/rotate.bmp')
p.transpose(Image.Transpose.FLIP_TOP_BOTTOM).save(sys.argv[2] + '/flip.bmp')
p.resize((1200, 800), Image.Resampling.BOX).save(sys.argv[2] + '/resize.bmp')" "$p" "$work"

# job NAME SIZE REFERENCE MEAN EXTIMG-ARGS -- VIPS-ARGS -- MAGICK-ARGS: the
# three rows of one job.
job() {
  local name=$1 size=$2 reference=$work/$3 mean=$4
  shift 4
  local ours=() vips_args=() magick_args=()
  while [ "$1" != -- ]; do ours+=("$1"); shift; done
  shift
  while [ "$1" != -- ]; do vips_args+=("$1"); shift; done
  shift
  magick_args=("$@")
  table_header "$name"
  measure "$extimg" "${ours[0]}" "$p" "$work/ext.jpg" "${ours[@]:1}"
  local ext=$wall_ms
  row "extimg ${ours[*]}" "$(check "$work/ext.jpg" "$size" "$reference" "$mean")"
  if have vips "vips ${vips_args[0]}"; then
    measure vips "${vips_args[0]}" "$p" "$work/vips.jpg[Q=90]" "${vips_args[@]:1}"
    row "vips ${vips_args[*]}" "all $cores; $(check "$work/vips.jpg" "$size" "$reference" "$mean"), extimg/this $(ratio "$ext" "$wall_ms")"
  fi
  measure "$magick" "$p" "${magick_args[@]}" -quality 90 -sampling-factor 2x2 "$work/im.jpg"
  row "convert ${magick_args[*]}" "all $cores; $(check "$work/im.jpg" "$size" "$reference" "$mean"), extimg/this $(ratio "$ext" "$wall_ms")"
}

job "rotate 90" 4000x6000 rotate.bmp 5 rotate 90 -- rot d90 -- -rotate 90
job "flip top to bottom" 6000x4000 flip.bmp 5 flip --vertical -- flip vertical -- -flip
job "resize to 1200 x 800" 1200x800 resize.bmp 8 resize --size 1200x800 --mode resample -- \
  resize 0.2 -- -resize 1200x800
