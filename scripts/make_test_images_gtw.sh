#!/usr/bin/env bash
# Makes the GIF, TIFF and WebP test pictures under tests/data/{gif,tiff,webp}
# and the seed corpora of their fuzz targets, with encoders other than the
# libraries the readers use: ImageMagick's convert and the WebP tools
# (cwebp, img2webp, gif2webp). The tests build most of their pictures
# themselves; these files check that files of another writer load too.
# Run from anywhere; the files are small and committed.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
data="$root/tests/data"
corpus="$root/fuzz/corpus"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for fmt in gif tiff webp; do
  mkdir -p "$data/$fmt/valid" "$data/$fmt/malformed" "$corpus/${fmt}_reader"
done

# Cuts a file to its first N bytes.
cut_to() { head -c "$2" "$1" > "$3"; }
# Overwrites bytes at an offset with a hex string (e.g. "ffff").
patch_at() { printf "$(echo "$3" | sed 's/../\\x&/g')" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

# ---- GIF -------------------------------------------------------------------
g="$data/gif"
convert -delay 10 -size 8x6 xc:red xc:lime xc:blue -loop 0 "$g/valid/anim3.gif"
convert -size 16x8 xc:red -size 16x8 xc:blue -append -interlace GIF "$g/valid/interlaced.gif"
convert -size 8x8 xc:none -fill red -draw "rectangle 2,2 5,5" "$g/valid/transparent.gif"
# Cut inside the pixel data of its only frame.
size=$(stat -c %s "$g/valid/interlaced.gif")
cut_to "$g/valid/interlaced.gif" $((size - 8)) "$g/malformed/interlaced_cut.gif"
# Cut before the first frame: only the screen and its colour table.
cut_to "$g/valid/anim3.gif" 20 "$g/malformed/anim3_header_only.gif"
# A record that is neither a frame, an extension nor the trailer.
cp "$g/valid/interlaced.gif" "$g/malformed/bad_record.gif"
table_bytes=$(( 3 << (($(od -An -tu1 -j10 -N1 "$g/valid/interlaced.gif") & 7) + 1) ))
patch_at "$g/malformed/bad_record.gif" $((13 + table_bytes)) "00"

# ---- TIFF ------------------------------------------------------------------
t="$data/tiff"
convert -size 4x4 xc:red -size 4x4 xc:blue +append -depth 8 -compress lzw "$t/valid/rgb_lzw.tif"
convert -size 8x8 gradient:black-white -colorspace gray -depth 16 -compress zip \
  "$t/valid/gray16_zip.tif"
convert -size 4x4 xc:red -colorspace cmyk -depth 8 "$t/valid/cmyk.tif"
convert -size 4x4 xc:red xc:lime xc:blue "$t/valid/pages3.tif"
convert -size 40x20 xc:"rgba(0,0,255,0.5)" -alpha on -depth 8 -compress zip \
  -define tiff:tile-geometry=16x16 "$t/valid/tiled_alpha.tif"
convert -size 16x4 xc:white -fill black -draw "rectangle 0,0 7,3" -monochrome \
  -compress group4 "$t/valid/fax_g4.tif"
# The writer puts the directory after the pixels: a cut file has none.
size=$(stat -c %s "$t/valid/rgb_lzw.tif")
cut_to "$t/valid/rgb_lzw.tif" $((size / 2)) "$t/malformed/rgb_lzw_cut.tif"
cut_to "$t/valid/rgb_lzw.tif" 4 "$t/malformed/header_only.tif"
# The first directory's offset set to 0: no directory at all.
cp "$t/valid/cmyk.tif" "$t/malformed/no_directory.tif"
patch_at "$t/malformed/no_directory.tif" 4 "00000000"

# ---- WebP ------------------------------------------------------------------
w="$data/webp"
convert -size 8x8 xc:red -size 8x8 xc:blue +append "$work/halves.png"
convert -size 8x8 xc:none -fill "rgba(0,255,0,0.5)" -draw "rectangle 0,0 3,7" "$work/alpha.png"
cwebp -quiet -q 90 "$work/halves.png" -o "$w/valid/lossy.webp"
cwebp -quiet -lossless -exact "$work/alpha.png" -o "$w/valid/lossless_alpha.webp"
convert -size 8x8 xc:red "$work/f1.png"
convert -size 8x8 xc:lime "$work/f2.png"
img2webp -lossless "$work/f1.png" -d 100 "$work/f2.png" -d 100 -o "$w/valid/anim2.webp" > /dev/null 2>&1
gif2webp -quiet "$g/valid/anim3.gif" -o "$w/valid/from_gif.webp"
size=$(stat -c %s "$w/valid/lossy.webp")
cut_to "$w/valid/lossy.webp" $((size * 2 / 3)) "$w/malformed/lossy_cut.webp"
cut_to "$w/valid/lossy.webp" 16 "$w/malformed/header_only.webp"
# The first chunk renamed to one no WebP file starts with.
cp "$w/valid/lossy.webp" "$w/malformed/bad_chunk.webp"
patch_at "$w/malformed/bad_chunk.webp" 12 "58585858"

# ---- seed corpora: every picture above, and more layouts ----------------------
for fmt in gif tiff webp; do
  cp "$data/$fmt"/valid/* "$data/$fmt"/malformed/* "$corpus/${fmt}_reader/"
done
c="$corpus/gif_reader"
convert -size 6x4 xc:red -page 10x8+3+2 -size 4x3 xc:blue -dispose background -delay 5 \
  "$c/offset_frames.gif"
convert "$work/alpha.png" "$work/halves.png" -loop 0 "$c/local_tables.gif"
c="$corpus/tiff_reader"
convert "$work/halves.png" -type palette -depth 8 "$c/palette.tif"
convert "$work/halves.png" -compress jpeg "$c/jpeg.tif"
convert "$work/halves.png" -interlace plane -depth 8 "$c/planes.tif"
convert "$work/halves.png" -endian MSB -depth 16 "$c/big_endian16.tif"
convert "$work/alpha.png" -depth 8 -compress RLE -define tiff:rows-per-strip=1 \
  "$c/strips_alpha.tif"
convert "$work/halves.png" -colorspace gray -depth 4 "$c/gray4.tif"
convert "$work/halves.png" -type TrueColor -depth 16 -define tiff:tile-geometry=16x16 -compress lzw \
  -define tiff:predictor=2 "$c/tiled16_lzw.tif"
c="$corpus/webp_reader"
cwebp -quiet -q 50 "$work/alpha.png" -o "$c/lossy_alpha.webp"
img2webp -lossy "$work/f1.png" -d 50 "$work/f2.png" -o "$c/anim_lossy.webp" > /dev/null 2>&1
