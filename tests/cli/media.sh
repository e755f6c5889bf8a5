#!/usr/bin/env bash
# extimg date and extimg poster as a person runs them: photo dates in the
# local time zone, poster frames in the temporary picture folder and at a
# chosen place (the same picture), and the exit codes of files that give
# neither.
# usage: bash media.sh PATH/TO/extimg TESTS_DATA_DIR
set -u
extimg=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
expect_exit() {
  local want=$1; shift
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" -eq "$want" ] || fail "exit $got, wanted $want: $*"
}

# ---- date ----
cp "$data/exif/original.jpg" "$work/CAMERA.JPG"
TZ=UTC expect_exit 0 "$extimg" date "$work/CAMERA.JPG" "$data/exif/no_date.jpg"
grep -qx "$work/CAMERA.JPG: 2011-06-30 08:15:00" "$work/out" || fail "date: $(cat "$work/out")"
grep -qx "$data/exif/no_date.jpg: no date" "$work/out" || fail "no date: $(cat "$work/out")"
expect_exit 1 "$extimg" date "$work/missing.jpg" "$work/CAMERA.JPG"
grep -q "^extimg date: .*missing.jpg: the file cannot be opened" "$work/err" || fail "missing photo"
grep -q "CAMERA.JPG: " "$work/out" || fail "the readable photo is still reported"
expect_exit 2 "$extimg" date

# ---- poster ----
export XDG_DATA_HOME="$work/data"
temp="$XDG_DATA_HOME/Thalvek/Thalvek Mirowen 3/Temp"
expect_exit 0 "$extimg" poster "$data/movie/quadrants_h264.mp4"
[ "$(cat "$work/out")" = "$temp/quadrants_h264.bmp" ] || fail "poster name: $(cat "$work/out")"
[ "$(head -c 2 "$temp/quadrants_h264.bmp")" = "BM" ] || fail "the poster is no BMP"
expect_exit 0 "$extimg" info "$temp/quadrants_h264.bmp"
grep -q "64 x 48, 24 bits per pixel, BMP" "$work/out" || fail "poster facts: $(cat "$work/out")"

printf 'old' >"$work/poster.bmp"
expect_exit 0 "$extimg" poster "$data/movie/quadrants.mkv"
expect_exit 0 "$extimg" poster "$data/movie/quadrants.mkv" "$work/poster.bmp"
[ "$(cat "$work/out")" = "$work/poster.bmp" ] || fail "poster OUT: $(cat "$work/out")"
cmp -s "$work/poster.bmp" "$temp/quadrants.bmp" || fail "OUT is not the poster"

for movie in tone.wav playlist.m3u8 media_garbled.mp4; do
  expect_exit 1 "$extimg" poster "$data/movie/$movie"
  grep -q "^extimg poster: .*no poster frame: " "$work/err" || fail "no reason for $movie"
done
expect_exit 1 "$extimg" poster "$data/movie/quadrants_h264.mp4" "$work/no/such/folder/out.bmp"
cp "$data/movie/quadrants.mkv" "$work/keep.mkv"
expect_exit 1 "$extimg" poster "$work/keep.mkv" "$work/keep.mkv"
cmp -s "$work/keep.mkv" "$data/movie/quadrants.mkv" || fail "the movie was overwritten"
expect_exit 2 "$extimg" poster

if [ "$failures" -ne 0 ]; then
  echo "media.sh: 0 passed, 1 failed"
  exit 1
fi
echo "media.sh: 1 passed, 0 failed"
