#!/usr/bin/env bash
# extimg rotate, flip, resize and adjust on real files: sizes, depths, moves
# that undo each other, and the errors.
set -u
extimg=$1
samples=$(cd "$(dirname "$0")/../../samples" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
photo=$samples/landscape.jpg  # 320 x 200
info() { "$extimg" info "$1" || fail "info $1"; }

"$extimg" rotate "$photo" "$tmp/same.bmp" 0 || fail "rotate by 0"
[[ $(info "$tmp/same.bmp") == *"320 x 200, 24 bits"* ]] || fail "a turn by 0 keeps the size"

"$extimg" rotate "$photo" "$tmp/right.bmp" 90 || fail "rotate 90"
[[ $(info "$tmp/right.bmp") == *"200 x 320"* ]] || fail "a quarter turn swaps the sides"
"$extimg" rotate "$tmp/right.bmp" "$tmp/back.bmp" --angle -90 || fail "rotate -90"
cmp -s "$tmp/back.bmp" "$tmp/same.bmp" || fail "a quarter turn each way gives the picture back"

"$extimg" rotate "$photo" "$tmp/tilted.bmp" 45 --fill 00ff00 || fail "rotate 45"
[[ $(info "$tmp/tilted.bmp") == *"368 x 368"* ]] || fail "45 degrees holds the whole picture"

# A picture with alpha turned by a free angle: the new corners are clear (any
# fill), the picture itself keeps its colours and alpha; read back by Pillow.
python=/usr/bin/python3
"$python" -c "
from PIL import Image
Image.new('RGBA', (80, 40), (250, 180, 60, 200)).save('$tmp/soft.png')" ||
  fail "Pillow cannot write the picture with alpha"
"$extimg" rotate "$tmp/soft.png" "$tmp/soft_tilted.png" 30 --fill 00ff00 || fail "rotate 30 with alpha"
"$python" -c "
import sys
from PIL import Image
image = Image.open('$tmp/soft_tilted.png')
if image.mode != 'RGBA': sys.exit('mode ' + image.mode)
w, h = image.size
corners = [image.getpixel(p)[3] for p in ((0, 0), (w - 1, 0), (0, h - 1), (w - 1, h - 1))]
if corners != [0, 0, 0, 0]: sys.exit(f'corner alpha {corners}')
if image.getpixel((w // 2, h // 2)) != (250, 180, 60, 200): sys.exit(f'middle {image.getpixel((w // 2, h // 2))}')
" || fail "the corners of a turned picture with alpha are clear"

for direction in --vertical --horizontal; do
  "$extimg" flip "$photo" "$tmp/once.bmp" $direction || fail "flip $direction"
  cmp -s "$tmp/once.bmp" "$tmp/same.bmp" && fail "flip $direction changed nothing"
  "$extimg" flip "$tmp/once.bmp" "$tmp/twice.bmp" $direction || fail "flip $direction again"
  cmp -s "$tmp/twice.bmp" "$tmp/same.bmp" || fail "flip $direction twice gives the picture back"
done

"$extimg" adjust "$photo" "$tmp/eight.bmp" --depth 8 || fail "adjust --depth 8"
[[ $(info "$tmp/eight.bmp") == *"320 x 200, 8 bits"* ]] || fail "depth 8"
"$extimg" adjust "$photo" "$tmp/adjusted.bmp" --brightness 100 --contrast -200 --smooth \
  --anti-alias 1 --red-eye 10,10,40,30 || fail "adjust with every change"
cmp -s "$tmp/adjusted.bmp" "$tmp/same.bmp" && fail "adjust changed nothing"

usage() {  # the arguments must give exit status 2 with a message
  "$extimg" "$@" 2>"$tmp/err" >/dev/null
  local status=$?
  [ $status -eq 2 ] || fail "'$*' should exit 2, got $status"
  [ -s "$tmp/err" ] || fail "'$*' says nothing"
}
usage rotate "$photo" "$tmp/x.bmp"
usage rotate "$photo" "$tmp/x.bmp" ninety
usage rotate "$photo" "$tmp/x.bmp" 90 --fill red
usage flip "$photo" "$tmp/x.bmp"
usage flip "$photo" "$tmp/x.bmp" --vertical --horizontal
usage resize "$photo" "$tmp/x.bmp" --size 0x10
usage resize "$photo" "$tmp/x.bmp" --size 10x10 --mode smooth
usage adjust "$photo" "$tmp/x.bmp"
usage adjust "$photo" "$tmp/x.bmp" --brightness 1001
usage adjust "$photo" "$tmp/x.bmp" --depth 7
usage adjust "$photo" "$tmp/x.bmp" --red-eye 1,2,3
[ -e "$tmp/x.bmp" ] && fail "a refused command wrote a file"

"$extimg" rotate "$tmp/missing.jpg" "$tmp/x.bmp" 90 2>"$tmp/err"; [ $? -eq 1 ] || fail "missing input"
grep -q "missing.jpg" "$tmp/err" || fail "the missing file is named"
"$extimg" flip "$photo" "$tmp/x.unknown" --vertical 2>"$tmp/err"; [ $? -eq 1 ] || fail "unknown format"
"$extimg" adjust "$photo" "$tmp/x.bmp" --red-eye 400,10,5,5 2>"$tmp/err"; [ $? -eq 1 ] || fail "eye off the picture"
[ -e "$tmp/x.bmp" ] && fail "a failed command wrote a file"
"$extimg" rotate --help | grep -q "usage: extimg rotate" || fail "rotate --help"

out=$("$extimg" resize "$photo" "$tmp/small.png" --size 64x40 --mode resample) || fail "resize failed"
"$extimg" info "$tmp/small.png" | grep -q "64 x 40" || fail "resized size: $("$extimg" info "$tmp/small.png")"
echo "geometry.sh: 1 passed, 0 failed"
