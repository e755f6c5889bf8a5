#!/usr/bin/env bash
# extimg sheet of a camera's folder: photos beside movie clips and a sound
# file. Each clip gets a cell of its first frame (upright, as the ffmpeg
# program shows it) marked along the bottom; the sound file takes no cell
# and is named nowhere; with --no-movies only the photos are placed.
set -u
extimg=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python=/usr/bin/python3
"$python" -c "import PIL" 2>/dev/null || fail "Pillow is missing: run scripts/setup"
command -v ffmpeg >/dev/null || fail "ffmpeg is missing: run scripts/setup"
support=$(cd "$(dirname "$0")/../support" && pwd)

camera=$tmp/camera
mkdir "$camera"
"$python" - "$camera" <<'PY' || fail "Pillow cannot make the photos"
import sys
from PIL import Image
folder = sys.argv[1]
# Bright smooth colours, so that every pixel stands out from a dark sheet.
for name, (width, height) in (("a_photo.jpg", (400, 300)), ("b_photo.jpg", (240, 320))):
    image = Image.new("RGB", (width, height))
    image.putdata([(96 + 159 * x // width, 96 + 159 * y // height, 200)
                   for y in range(height) for x in range(width)])
    image.save(f"{folder}/{name}", quality=95)
PY
make() { ffmpeg -nostdin -v error -y "$@" || fail "ffmpeg cannot make ${*: -1}"; }
make -f lavfi -i testsrc=size=320x240:rate=10:duration=2 -pix_fmt yuv420p -c:v libx264 \
  "$camera/c_clip.mp4"
make -f lavfi -i testsrc2=size=160x120:rate=10:duration=3 -pix_fmt yuv420p -c:v libx264 \
  "$camera/d_clip.mov"
make -f lavfi -i sine=frequency=440:duration=2 -c:a aac "$camera/e_sound.m4a"
# A portrait clip as a phone stores it: on its side, turned by its display
# matrix.
make -f lavfi -i testsrc=size=320x180:rate=10:duration=2 -pix_fmt yuv420p -c:v libx264 \
  "$tmp/stored.mp4"
make -i "$tmp/stored.mp4" -c copy -metadata:s:v:0 rotate=90 "$camera/f_portrait.mp4"
echo "shot on holiday" >"$camera/notes.txt"

photos=("$camera/a_photo.jpg" "$camera/b_photo.jpg")
movies=("$camera/c_clip.mp4" "$camera/d_clip.mov" "$camera/f_portrait.mp4")

out=$("$extimg" sheet "$camera" -o "$tmp/sheet.png" --cell 200x150 --columns 3 \
  --background 202020 2>"$tmp/err") || fail "sheet of the camera folder failed: $(cat "$tmp/err")"
[[ $out == *"5 pictures"* ]] || fail "two photos and three clips placed: $out"
[ -s "$tmp/err" ] && fail "nothing is named on standard error: $(cat "$tmp/err")"
"$python" "$support/sheet_check.py" "$tmp/sheet.png" --cell 200x150 --columns 3 \
  --background 202020 "${photos[@]}" "${movies[@]}" >/dev/null ||
  fail "the sheet differs from the photos and the clips' first frames"

out=$("$extimg" sheet "$camera" -o "$tmp/photos.png" --cell 200x150 --columns 3 \
  --background 202020 --no-movies 2>"$tmp/err") || fail "sheet without movies failed: $(cat "$tmp/err")"
[[ $out == *"2 pictures"* ]] || fail "only the photos placed: $out"
[ -s "$tmp/err" ] && fail "nothing is named on standard error: $(cat "$tmp/err")"
"$python" "$support/sheet_check.py" "$tmp/photos.png" --cell 200x150 --columns 3 \
  --background 202020 "${photos[@]}" >/dev/null || fail "the sheet without movies differs"

"$extimg" sheet --help | grep -q -- "--no-movies" || fail "the help names --no-movies"
echo "ok"
