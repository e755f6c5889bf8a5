#!/usr/bin/env bash
# extimg convert: every writer's files read back by another program
# (Pillow), formats chosen by name and by code, and failures that leave the
# target as it was.
set -u
extimg=$1
data=$2
here=$(cd "$(dirname "$0")" && pwd)
samples=$(cd "$here/../../samples" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Pillow as Debian packages it (scripts/setup installs python3-pil).
python=/usr/bin/python3
"$python" -c "import PIL" 2>/dev/null || fail "Pillow is missing: run scripts/setup"

convert_ok() { "$extimg" convert "$@" 2>"$tmp/err" || fail "convert $*: $(cat "$tmp/err")"; }

checker=$samples/checker.bmp  # 96 x 64, two colours
tiles48=$samples/tiles.tif    # 200 x 150, 150 colours, 16 bits per channel
badge=$samples/badge.png      # 160 x 120 with alpha
gray16=$data/tiff/valid/gray16_zip.tif
# The 8-bit reference of the colour pictures, written by Pillow: reductions
# from 16 to 8 bits may round where Pillow cuts.
tiles=$tmp/tiles.png
"$python" -c "import sys; from PIL import Image; Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2])" \
  "$tiles48" "$tiles" || fail "Pillow cannot make the reference"

convert_ok "$checker" "$tmp/c1.png" --depth 1
convert_ok "$checker" "$tmp/c2.png" --depth 2
convert_ok "$checker" "$tmp/c4.gif" --depth 4
convert_ok "$checker" "$tmp/c1.tif" --depth 1
convert_ok "$tiles" "$tmp/t.gif"
convert_ok "$tiles" "$tmp/t8.png" --depth 8
convert_ok "$tiles" "$tmp/t8.tif" --depth 8
convert_ok "$tiles" "$tmp/t8.bmp" --depth 8
convert_ok "$tiles" "$tmp/t.png"
convert_ok "$tiles" "$tmp/t.tif"
convert_ok "$tiles" "$tmp/t.bmp"
convert_ok "$tiles48" "$tmp/t48.png" --depth 48
convert_ok "$tiles48" "$tmp/t48.tif" --depth 48
convert_ok "$tiles" "$tmp/t.jpg"
convert_ok "$tiles" "$tmp/t90.jpg" --quality 90
convert_ok "$tiles" "$tmp/tg.jpg" --depth 8
convert_ok "$tiles" "$tmp/t.webp" --quality 80
convert_ok "$tiles" "$tmp/tl.webp" --quality 100
convert_ok "$badge" "$tmp/b.png" --depth 32
convert_ok "$badge" "$tmp/b64.png" --depth 64
convert_ok "$badge" "$tmp/b.tif" --depth 32
convert_ok "$badge" "$tmp/b.webp" --depth 32 --quality 100
convert_ok "$badge" "$tmp/b.bmp" --depth 32
convert_ok "$gray16" "$tmp/g16.png" --depth 16
convert_ok "$gray16" "$tmp/g16.tif" --depth 16

"$python" "$here/readback.py" \
  "$checker,$tmp/c1.png,png,1,0" "$checker,$tmp/c2.png,png,2,0" "$checker,$tmp/c4.gif,gif,4,0" \
  "$checker,$tmp/c1.tif,tiff,1,0" \
  "$tiles,$tmp/t.gif,gif,8,0" "$tiles,$tmp/t8.png,png,8,0" "$tiles,$tmp/t8.tif,tiff,8,0" \
  "$tiles,$tmp/t8.bmp,bmp,8,0" "$tiles,$tmp/t.png,png,24,0" "$tiles,$tmp/t.tif,tiff,24,0" \
  "$tiles,$tmp/t.bmp,bmp,24,0" "$tiles48,$tmp/t48.png,png,48,0" "$tiles48,$tmp/t48.tif,tiff,48,0" \
  "$tiles,$tmp/t.jpg,jpeg,24,1.5" "$tiles,$tmp/t90.jpg,jpeg,24,3" "$tiles,$tmp/tg.jpg,jpeg,8,2" \
  "$tiles,$tmp/t.webp,webp,24,4" "$tiles,$tmp/tl.webp,webp-lossless,24,0" \
  "$badge,$tmp/b.png,png,32,0" "$badge,$tmp/b64.png,png,64,0" "$badge,$tmp/b.tif,tiff,32,0" \
  "$badge,$tmp/b.webp,webp-lossless,32,0" \
  "$gray16,$tmp/g16.png,png,16,0" "$gray16,$tmp/g16.tif,tiff,16,0" ||
  fail "Pillow reads the files otherwise"

# The format by code: a JPEG-family code writes 4:2:2 JPEG under any name.
convert_ok "$tiles" "$tmp/family.out" --format 97
out=$("$extimg" info "$tmp/family.out") || fail "info on the family file"
[[ $out == *"JPEG (format 10)"* ]] || fail "family code: $out"
convert_ok "$tiles" "$tmp/named.pic" --format TIFF
[[ $("$extimg" info "$tmp/named.pic") == *"TIFF (format 3)"* ]] || fail "--format by name"

# Failures leave the target as it was: an unreadable input, a depth the
# format cannot hold, a folder that does not exist.
printf 'old contents' > "$tmp/keep.jpg"
"$extimg" convert "$tmp/missing.png" "$tmp/keep.jpg" 2>"$tmp/err"; [ $? -eq 1 ] || fail "missing input"
grep -q "missing.png: the file cannot be opened" "$tmp/err" || fail "reason: $(cat "$tmp/err")"
"$extimg" convert "$tiles" "$tmp/keep.jpg" --depth 32 2>"$tmp/err"; [ $? -eq 1 ] || fail "jpeg at 32 bits"
grep -q "keep.jpg: the format cannot be written at that number of bits per pixel" "$tmp/err" ||
  fail "reason: $(cat "$tmp/err")"
[ "$(cat "$tmp/keep.jpg")" = "old contents" ] || fail "a failed conversion changed the target"
"$extimg" convert "$tiles" "$tmp/no/such/out.png" 2>/dev/null; [ $? -eq 1 ] || fail "missing folder"
[ -z "$(find "$tmp" -name '*.tmp-*')" ] || fail "temporary files left behind"

# Wrong usage exits 2.
"$extimg" convert "$tiles" "$tmp/out.xyz" 2>/dev/null; [ $? -eq 2 ] || fail "unknown ending"
"$extimg" convert "$tiles" "$tmp/o.png" --quality 0 2>/dev/null; [ $? -eq 2 ] || fail "quality 0"
"$extimg" convert "$tiles" "$tmp/o.png" --depth 3 2>/dev/null; [ $? -eq 2 ] || fail "depth 3"
"$extimg" convert "$tiles" "$tmp/o.png" --format heic 2>/dev/null; [ $? -eq 2 ] || fail "format name"
"$extimg" convert "$tiles" 2>/dev/null; [ $? -eq 2 ] || fail "one file only"
"$extimg" convert --help | grep -q "usage: extimg convert" || fail "--help"
echo "convert.sh: 1 passed, 0 failed"
