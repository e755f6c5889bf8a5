#!/usr/bin/env bash
# extimg sheet and extimg thumb on real files, as a person runs them.
set -u
extimg=$1
samples=$(cd "$(dirname "$0")/../../samples" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

count=$(ls "$samples" | wc -l)
out=$("$extimg" sheet "$samples" -o "$tmp/sheet.png" --cell 120x90 --columns 4 2>"$tmp/err") ||
  fail "sheet of the samples failed: $(cat "$tmp/err")"
[[ $out == *"$count pictures"* ]] || fail "every sample placed: $out"
"$extimg" info "$tmp/sheet.png" | grep -q "PNG" || fail "the sheet is a PNG"

# Pictures another program wrote (JPEG, PNGs with alpha, soft edged too,
# GIFs, one with a transparent colour), and the sheet checked against that
# program's reading of them: each cell's place, size and colours, alpha
# blended over the background, and nothing else on the sheet.
python=/usr/bin/python3
"$python" -c "import PIL" 2>/dev/null || fail "Pillow is missing: run scripts/setup"
support=$(cd "$(dirname "$0")/../support" && pwd)
mkdir "$tmp/real"
"$python" "$support/sheet_pictures.py" "$tmp/real" || fail "Pillow cannot make the pictures"
real=("$tmp/real/a_photo.jpg" "$tmp/real/b_badge.png" "$tmp/real/c_bands.gif" "$tmp/real/d_small.gif"
  "$tmp/real/e_ramp.png" "$tmp/real/f_clear.gif")
"$extimg" sheet "$tmp/real" -o "$tmp/real.png" --cell 120x90 --columns 3 --background 202020 \
  >/dev/null 2>"$tmp/err" || fail "sheet of Pillow's pictures failed: $(cat "$tmp/err")"
"$python" "$support/sheet_check.py" "$tmp/real.png" --cell 120x90 --columns 3 \
  --background 202020 "${real[@]}" >/dev/null || fail "the sheet differs from the pictures"
"$extimg" sheet "${real[@]}" -o "$tmp/labelled.bmp" --cell 100x100 --columns 2 --labels \
  --background 203040 >/dev/null 2>"$tmp/err" || fail "labelled sheet failed: $(cat "$tmp/err")"
"$python" "$support/sheet_check.py" "$tmp/labelled.bmp" --cell 100x100 --columns 2 --labels \
  --background 203040 "${real[@]}" >/dev/null || fail "the labelled sheet differs from the pictures"

# Pages of the rows asked for: NAME-1.EXT, NAME-2.EXT beside OUT, each checked
# cell by cell, labels and all; asked for, they get no note.
out=$("$extimg" sheet "${real[@]}" -o "$tmp/pages.bmp" --cell 100x100 --columns 2 --rows 2 --labels \
  --background 203040 2>"$tmp/err") || fail "paged sheet failed: $(cat "$tmp/err")"
[[ $out == *"2 pages of"*"6 pictures"* ]] || fail "two pages of six pictures: $out"
[ -s "$tmp/err" ] && fail "pages asked for get no note: $(cat "$tmp/err")"
"$python" "$support/sheet_check.py" "$tmp/pages.bmp" --cell 100x100 --columns 2 --labels --rows 2 \
  --background 203040 "${real[@]}" >/dev/null || fail "the pages differ from the pictures"
# A JPEG sheet higher than JPEG holds (4100 rows of 16 pixels) is paged by
# itself, with a note on standard error.
many=()
for ((i = 0; i < 4100; i++)); do many+=("$tmp/real/d_small.gif"); done
"$extimg" sheet "${many[@]}" -o "$tmp/tall.jpg" --cell 8x8 --columns 1 >"$tmp/out" 2>"$tmp/err" ||
  fail "the tall sheet failed: $(cat "$tmp/err")"
grep -q "tall.jpg: 2 pages of 4093 rows: JPEG holds at most 65500 pixels a side" "$tmp/err" ||
  fail "the note says why the sheet is paged: $(cat "$tmp/err")"
"$extimg" info "$tmp/tall-1.jpg" | grep -q "24 x 65496" || fail "the first page holds 4093 rows"
"$extimg" info "$tmp/tall-2.jpg" | grep -q "24 x 120" || fail "the second page holds the 7 left"
[ -e "$tmp/tall.jpg" ] && fail "a paged sheet writes no OUT"

# The same folder as a photo program leaves it, with sidecar files, notes and
# a subfolder beside the pictures: only the pictures are placed, and the rest
# is no error.
printf '<x:xmpmeta/>' > "$tmp/real/a_photo.xmp"
printf '<?xml version="1.0"?>' > "$tmp/real/a_photo.aae"
printf 'taken at the beach\n' > "$tmp/real/notes.txt"
printf '{}' > "$tmp/real/album.json"
mkdir "$tmp/real/originals"
cp "$tmp/real/a_photo.jpg" "$tmp/real/originals/"
out=$("$extimg" sheet "$tmp/real" -o "$tmp/side.png" --cell 120x90 --columns 3 \
  --background 202020 2>"$tmp/err") || fail "side files make the sheet fail: $(cat "$tmp/err")"
[ -s "$tmp/err" ] && fail "side files are skipped without a word: $(cat "$tmp/err")"
[[ $out == *"${#real[@]} pictures"* && $out != *skipped* ]] || fail "only the pictures placed: $out"
"$python" "$support/sheet_check.py" "$tmp/side.png" --cell 120x90 --columns 3 \
  --background 202020 "${real[@]}" >/dev/null || fail "the sheet beside side files differs"
printf '\x89PNG\r\n\x1a\n damaged' > "$tmp/real/b_damaged.png"
"$extimg" sheet "$tmp/real" -o "$tmp/damaged.png" >/dev/null 2>"$tmp/err"
[ $? -eq 1 ] || fail "a damaged picture in a folder makes the exit status 1"
grep -q "b_damaged.png" "$tmp/err" || fail "the damaged picture is named: $(cat "$tmp/err")"
[ "$(grep -c . "$tmp/err")" -eq 1 ] || fail "one line, for the damaged picture: $(cat "$tmp/err")"

cp "$samples/landscape.jpg" "$samples/badge.png" "$tmp/"
printf 'not a picture' > "$tmp/broken.jpg"
"$extimg" sheet "$tmp/landscape.jpg" "$tmp/broken.jpg" "$tmp/badge.png" -o "$tmp/two.jpg" \
  --labels --background ffffff >"$tmp/out" 2>"$tmp/err"
[ $? -eq 1 ] || fail "a skipped file makes the exit status 1"
grep -q "broken.jpg" "$tmp/err" || fail "the broken file is named: $(cat "$tmp/err")"
[ "$(grep -c . "$tmp/err")" -eq 1 ] || fail "one line for the broken file: $(cat "$tmp/err")"
grep -q "2 pictures" "$tmp/out" || fail "the two readable files are placed: $(cat "$tmp/out")"
[ -s "$tmp/two.jpg" ] || fail "the sheet is written even with a broken file"

"$extimg" sheet "$tmp/broken.jpg" -o "$tmp/none.png" 2>/dev/null && fail "nothing readable is a failure"
[ -e "$tmp/none.png" ] && fail "no sheet without pictures"
"$extimg" sheet "$samples" -o "$tmp/sheet.xyz" 2>/dev/null; [ $? -eq 2 ] || fail "unknown format is a usage error"
# The sheet goes to one place: a file or a zoomable pyramid.
"$extimg" sheet "$samples" 2>/dev/null; [ $? -eq 2 ] || fail "no OUT is a usage error"
"$extimg" sheet "$samples" -o "$tmp/both.jpg" --zoom "$tmp/both" 2>/dev/null
[ $? -eq 2 ] || fail "-o and --zoom together are a usage error"
[ -e "$tmp/both.jpg" ] || [ -e "$tmp/both.html" ] && fail "nothing is written on a usage error"
out=$("$extimg" sheet "$samples" --zoom "$tmp/zoomed") || fail "the zoomable sheet failed"
[[ $out == *"zoomed.html: zoomable "* ]] || fail "the zoomable sheet names its page: $out"
for part in .html .json .dzi _files/0/0_0.jpg _viewer/openseadragon.min.js; do
  [ -s "$tmp/zoomed$part" ] || fail "the zoomable sheet has no zoomed$part"
done

out=$("$extimg" thumb "$samples/landscape.jpg" "$tmp/thumb.png" --size 100x100) || fail "thumb failed"
[[ $out == *"100 x 63"* ]] || fail "thumb keeps proportions: $out"
"$extimg" info "$tmp/thumb.png" | grep -q "100 x 63" || fail "thumb file size"
"$extimg" thumb "$tmp/missing.jpg" "$tmp/t.png" --size 10x10 2>/dev/null && fail "missing source"
[ -e "$tmp/t.png" ] && fail "no file from a missing source"
echo "sheet.sh: 1 passed, 0 failed"
