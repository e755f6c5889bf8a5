#!/usr/bin/env bash
# The BMP reader against another program's (Pillow): the bundled BMP files
# and BMP files Pillow wrote, loaded by the toolkit, written without loss and
# compared with Pillow's reading pixel by pixel.
set -u
extimg=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

python=/usr/bin/python3
"$python" -c "import PIL" 2>/dev/null || fail "Pillow is missing: run scripts/setup"
"$python" "$here/bmp_pixels.py" make "$tmp" || fail "Pillow cannot write the BMP files"

# Every layout the bundled files hold: 1, 4 and 8-bit palettes, RLE4, the
# OS/2 core header, top-down rows, 16-bit 5-5-5 and 5-6-5 bit fields, 24
# bits and 32 bits with alpha. The RLE8 seed is left out: its absolute run
# passes the end of its row (this reader drops the rest of the run, Pillow
# carries it into the next row) and it moves with the escape Pillow
# misreads; the RLE8 file made above stands for it.
seeds=$root/fuzz/corpus/bmp_reader
files=("$root/samples/checker.bmp" "$tmp"/pillow_*.bmp "$tmp"/made_*.bmp)
for seed in pal1_10x2 pal4_3x1 pal8_topdown rle4 os2_core rgb555 rgb565_bitfields rgb24_3x2 \
  argb_v5; do
  files+=("$seeds/$seed.bmp")
done

pairs=()
for file in "${files[@]}"; do
  [ -f "$file" ] || fail "no fixture $file"
  out=$tmp/$(basename "$file" .bmp).png
  # 32 bits hold every depth and the alpha without loss.
  "$extimg" convert "$file" "$out" --depth 32 2>"$tmp/err" || fail "convert $file: $(cat "$tmp/err")"
  pairs+=("$file,$out")
done
"$python" "$here/bmp_pixels.py" check "${pairs[@]}" || fail "the BMP reader differs from Pillow's"
echo "bmp_reader.sh: ${#pairs[@]} passed, 0 failed"
