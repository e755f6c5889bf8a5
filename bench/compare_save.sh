#!/usr/bin/env bash
# Whole-process comparison of saving with the programs a user would pick
# instead, on the same files in one run: a 24-megapixel RGB picture saved as
# PNG (zlib level 6, the filter chosen row by row among all five, the
# filtered-data strategy, for every peer that lets it be chosen), the same
# picture saved as JPEG at quality 90 (4:2:0), and a 24-megapixel JPEG
# converted to PNG. Each output is checked: its size, and its pixels against
# the input (PNG exactly, JPEG within a mean difference).
set -euo pipefail
extimg=${1:?usage: compare_save.sh PATH-TO-EXTIMG}
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=timing.sh
source "$(dirname "$0")/timing.sh"
# Debian's ImageMagick binary by its own name, else whatever convert is.
magick=$(command -v convert-im6.q16 || command -v convert)
png_im=(-define png:compression-level=6 -define png:compression-filter=5
  -define png:compression-strategy=1)

echo "making test pictures in $work"
"$magick" -size 6000x4000 -seed 3 plasma:fractal -depth 8 -type TrueColor -compress none \
  "$work/photo.tif"
"$magick" "$work/photo.tif" -type TrueColor BMP3:"$work/photo.bmp"
"$magick" "$work/photo.tif" -quality 90 "$work/photo.jpg"

# png_row NAME FILE NOTE: the row of a PNG save, its output checked against
# the picture it was made from ($source).
png_row() { row "$1" "$3; $(size_mb "$2"), $(check "$2" 6000x4000 "$source")"; }

table_header "PNG save, 6000x4000 RGB (uncompressed TIFF in)"
source=$work/photo.tif
measure "$extimg" convert "$source" "$work/ext.png"
ext=$wall_ms
png_row "extimg convert" "$work/ext.png" "all $cores (bands)"
if have vips "vips copy"; then
  measure vips copy "$source" "$work/vips.png[compression=6,filter=all]"
  vips_ms=$wall_ms
  png_row "vips copy [compression=6,filter=all]" "$work/vips.png" "1 for the save"
fi
measure "$python" -c "import sys; from PIL import Image
Image.open(sys.argv[1]).save(sys.argv[2], compress_level=6)" "$source" "$work/pil.png"
pil=$wall_ms
png_row "Pillow save compress_level=6" "$work/pil.png" "1"
measure "$magick" "$source" "${png_im[@]}" "$work/im.png"
png_row "ImageMagick convert, level 6, adaptive" "$work/im.png" "1 for the save"
echo "extimg/vips time = $(ratio "$ext" "${vips_ms:-failed}"), extimg/Pillow time = $(ratio "$ext" "$pil")," \
  "extimg/Pillow size = $(ratio "$(stat -c %s "$work/ext.png")" "$(stat -c %s "$work/pil.png")")"

table_header "JPEG save at quality 90, 4:2:0, 6000x4000 RGB (BMP in)"
measure "$extimg" convert "$work/photo.bmp" "$work/ext.jpg" --quality 90
ext=$wall_ms
row "extimg convert --quality 90" "1; $(size_mb "$work/ext.jpg"), $(check "$work/ext.jpg" 6000x4000 "$work/photo.bmp" 5)"
if have cjpeg "cjpeg -quality 90"; then
  measure cjpeg -quality 90 -sample 2x2 -outfile "$work/cjpeg.jpg" "$work/photo.bmp"
  cj=$wall_ms
  row "cjpeg -quality 90" "1; $(size_mb "$work/cjpeg.jpg"), $(check "$work/cjpeg.jpg" 6000x4000 "$work/photo.bmp" 5)"
  echo "extimg/cjpeg time = $(ratio "$ext" "$cj")"
fi
measure "$python" -c "import sys; from PIL import Image
Image.open(sys.argv[1]).save(sys.argv[2], quality=90, subsampling=2)" "$work/photo.bmp" "$work/pil.jpg"
row "Pillow save quality=90" "1; $(size_mb "$work/pil.jpg"), $(check "$work/pil.jpg" 6000x4000 "$work/photo.bmp" 5)"

table_header "JPEG to PNG, 6000x4000"
source=$work/photo.jpg
measure "$extimg" convert "$source" "$work/ext2.png"
ext=$wall_ms
png_row "extimg convert" "$work/ext2.png" "all $cores (bands)"
if have vips "vips copy"; then
  measure vips copy "$source" "$work/vips2.png[compression=6,filter=all]"
  vips_ms=$wall_ms
  png_row "vips copy [compression=6,filter=all]" "$work/vips2.png" "1 for the save"
fi
measure "$magick" "$source" "${png_im[@]}" "$work/im2.png"
im=$wall_ms
png_row "ImageMagick convert, level 6, adaptive" "$work/im2.png" "1 for the save"
echo "extimg/vips time = $(ratio "$ext" "${vips_ms:-failed}"), extimg/ImageMagick time = $(ratio "$ext" "$im")"
