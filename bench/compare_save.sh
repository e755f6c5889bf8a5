#!/usr/bin/env bash
# Whole-process comparison of saving with the programs a user would pick
# instead, on the same files in one run: PNG save of a 24-megapixel RGB
# picture (vips copy, Pillow), JPEG save at quality 90 (cjpeg), and a
# 24-megapixel JPEG converted to PNG (vips copy, ImageMagick). Prints the
# best and the median wall time of several runs, the peak memory of the best
# run, the file sizes and the ratios.
set -euo pipefail
extimg=${1:?usage: compare_save.sh PATH-TO-EXTIMG}
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python=/usr/bin/python3
# Debian's ImageMagick binary by its own name, else whatever convert is.
magick=$(command -v convert-im6.q16 || command -v convert)

echo "making test pictures in $work"
"$magick" -size 6000x4000 -seed 3 plasma:fractal -depth 8 -type TrueColor -compress none \
  "$work/photo.tif"
"$magick" "$work/photo.tif" -type TrueColor BMP3:"$work/photo.bmp"
"$magick" "$work/photo.tif" -quality 90 "$work/photo.jpg"

# Runs a command $runs times; sets best_ms, median_ms and peak_mb (of the
# best run).
measure() {
  local times=() best= peak=
  for _ in $(seq "$runs"); do
    local start end ms
    start=$(date +%s%N)
    /usr/bin/time -f "%M" -o "$work/peak" "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    times+=("$ms")
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; peak=$(cat "$work/peak"); fi
  done
  best_ms=$best
  median_ms=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
  peak_mb=$(( peak / 1024 ))
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
size_mb() { awk -v s="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", s / 1e6 }'; }

row() {  # name file
  printf '%-36s %8d %8d %8d %9s\n' "$1" "$best_ms" "$median_ms" "$peak_mb" "$(size_mb "$2")"
}

header() {
  echo
  echo "$1"
  printf '%-36s %8s %8s %8s %9s\n' "" "best ms" "median" "peak MB" "file MB"
}

header "PNG save, 6000x4000 RGB (uncompressed TIFF in)"
measure "$extimg" convert "$work/photo.tif" "$work/ext.png"
ext=$best_ms; row "extimg convert" "$work/ext.png"
measure vips copy "$work/photo.tif" "$work/vips.png"
vips=$best_ms; row "vips copy" "$work/vips.png"
measure "$python" -c "import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])" \
  "$work/photo.tif" "$work/pil.png"
pil=$best_ms; row "Pillow" "$work/pil.png"
echo "extimg/vips time = $(ratio "$ext" "$vips") (goal at most 0.5)," \
  "extimg/Pillow size = $(ratio "$(stat -c %s "$work/ext.png")" "$(stat -c %s "$work/pil.png")")" \
  "(goal at most 1), extimg/Pillow time = $(ratio "$ext" "$pil")"

header "JPEG save at quality 90, 6000x4000 RGB (BMP in)"
measure "$extimg" convert "$work/photo.bmp" "$work/ext.jpg" --quality 90
ext=$best_ms; row "extimg convert --quality 90" "$work/ext.jpg"
measure cjpeg -quality 90 -outfile "$work/cjpeg.jpg" "$work/photo.bmp"
cj=$best_ms; row "cjpeg -quality 90" "$work/cjpeg.jpg"
echo "extimg/cjpeg time = $(ratio "$ext" "$cj") (goal at most 1.1)"

header "JPEG to PNG, 6000x4000"
measure "$extimg" convert "$work/photo.jpg" "$work/ext2.png"
ext=$best_ms; row "extimg convert" "$work/ext2.png"
measure vips copy "$work/photo.jpg" "$work/vips2.png"
vips=$best_ms; row "vips copy" "$work/vips2.png"
measure "$magick" "$work/photo.jpg" "$work/im2.png"
im=$best_ms; row "ImageMagick convert" "$work/im2.png"
echo "extimg/vips time = $(ratio "$ext" "$vips"), extimg/ImageMagick time = $(ratio "$ext" "$im")"
