#!/usr/bin/env bash
# Photos taken with the camera turned, in every Exif orientation and four
# formats, as the commands show and write them: upright, against the upright
# original, read back with Pillow and exiftool; info telling the orientation.
set -u
extimg=$1
data=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
python=/usr/bin/python3
"$python" -c "import PIL" 2>/dev/null || fail "Pillow is missing: run scripts/setup"
command -v exiftool >/dev/null || fail "exiftool is missing: run scripts/setup"
here=$(cd "$(dirname "$0")" && pwd)
photos=$data/orientation
upright=$photos/upright.png
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$python" -c "
from PIL import Image
Image.open('$upright').convert('RGB').resize((16, 12), Image.Resampling.BOX).save('$tmp/upright_16.png')
" || fail "Pillow cannot make the small reference"

checks=() thumbs=()
for ending in jpg tif png webp; do
  for orientation in 1 2 3 4 5 6 7 8; do
    name=orientation_$orientation.$ending
    photo=$photos/$name
    case $orientation in [5-8]) stored="24, \"height\": 32" ;; *) stored="32, \"height\": 24" ;; esac
    out=$("$extimg" info --json "$photo") || fail "info --json $name"
    [[ $out == *"\"width\": $stored"* ]] || fail "$name: stored sides: $out"
    [[ $out == *"\"orientation\": $orientation, \"shownWidth\": 32, \"shownHeight\": 24"* ]] ||
      fail "$name: orientation: $out"

    out=$("$extimg" info --decode --json "$photo") || fail "info --decode --json $name"
    [[ $out == *"\"orientation\": $orientation, \"shownWidth\": 32, \"shownHeight\": 24"* ]] ||
      fail "$name: orientation after a decode: $out"
    out=$("$extimg" info "$photo") || fail "info $name"
    [[ $out == *": ${stored/, \"height\": / x }, 24 bits per pixel"* ]] || fail "$name: info line: $out"

    "$extimg" convert "$photo" "$tmp/$name.png" >/dev/null 2>"$tmp/err" ||
      fail "convert $name: $(cat "$tmp/err")"
    "$extimg" convert "$photo" "$tmp/$name.jpg" >/dev/null 2>"$tmp/err" ||
      fail "convert $name to JPEG: $(cat "$tmp/err")"
    for written in png jpg; do
      said=$(exiftool -Orientation -n -s3 "$tmp/$name.$written")
      [[ -z $said || $said == 1 ]] || fail "$name converted to $written says orientation $said"
    done
    # Blocks in the wrong places differ by over 80; a JPEG's edges by under 8.
    checks+=("$upright,$tmp/$name.png,png,24,8" "$upright,$tmp/$name.jpg,jpeg,24,8")

    out=$("$extimg" thumb "$photo" "$tmp/thumb_$name.png" --size 16x16 2>"$tmp/err") ||
      fail "thumb $name: $(cat "$tmp/err")"
    [[ $out == *": 16 x 12"* ]] || fail "thumb $name: $out"
    thumbs+=("$tmp/upright_16.png,$tmp/thumb_$name.png,png,24,8")

    cp "$photo" "$tmp/sheet_$ending$orientation.$ending"
  done
done
"$python" "$here/readback.py" "${checks[@]}" "${thumbs[@]}" >/dev/null ||
  fail "converted files or thumbnails are not upright"

# The editing commands work on the picture shown: a flip of a photo lying on
# its side is the upright original flipped.
"$extimg" flip "$photos/orientation_6.jpg" "$tmp/flipped.png" --vertical >/dev/null 2>"$tmp/err" ||
  fail "flip: $(cat "$tmp/err")"
"$python" -c "
from PIL import Image
Image.open('$upright').transpose(Image.Transpose.FLIP_TOP_BOTTOM).save('$tmp/upright_flipped.png')
"
"$python" "$here/readback.py" "$tmp/upright_flipped.png,$tmp/flipped.png,png,24,8" >/dev/null ||
  fail "the flip is not of the upright picture"

# A sheet of the folder: every cell is the upright original, whole in cells
# larger than it, and reduced to the cell by the sides shown in smaller ones.
mkdir "$tmp/folder"
mv "$tmp"/sheet_* "$tmp/folder/"
count=$(ls "$tmp/folder" | wc -l)
references=()
for ((i = 0; i < count; i++)); do references+=("$upright"); done
for cell in 40x40 16x16; do
  "$extimg" sheet "$tmp/folder" -o "$tmp/sheet.png" --cell $cell --columns 8 --background 808080 \
    >/dev/null 2>"$tmp/err" || fail "sheet of $cell cells: $(cat "$tmp/err")"
  "$python" "$here/../support/sheet_check.py" "$tmp/sheet.png" --cell $cell --columns 8 \
    --background 808080 "${references[@]}" >/dev/null ||
    fail "the sheet's $cell cells are not upright"
done
exit 0
