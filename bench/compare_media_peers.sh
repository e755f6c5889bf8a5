#!/usr/bin/env bash
# Whole-process comparison of the media members with the programs a user
# would pick instead, on the same files in one run: extimg poster against
# ffmpeg writing one frame to a BMP, and extimg date over 1000 photos
# against exiftool reading DateTimeOriginal (which reads one file at a time,
# so it runs over the files in one process per core). Prints the best and
# median of several runs and the CPU time, with each output checked: the
# frame's size, and the count of dates found.
set -euo pipefail
extimg=${1:?usage: compare_media_peers.sh PATH-TO-EXTIMG}
runs=${RUNS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=timing.sh
source "$(dirname "$0")/timing.sh"
export XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_DATA_HOME/Thalvek/Thalvek Mirowen 3"
if ! command -v ffmpeg >/dev/null; then
  echo "ffmpeg is not installed: no test movies, comparison skipped"
  exit 0
fi

echo "making test movies and photos in $work"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=640x480:rate=25:duration=10 \
  -c:v libx264 -pix_fmt yuv420p "$work/movie_h264.mp4"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=640x480:rate=25:duration=10 \
  -c:v mpeg4 -q:v 3 "$work/movie_mpeg4.mp4"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=1024x768 -frames:v 1 \
  "$work/photo.jpg"
have_exiftool=0
if command -v exiftool >/dev/null; then
  have_exiftool=1
  exiftool -q -overwrite_original -DateTimeOriginal='2011:06:30 08:15:00' "$work/photo.jpg"
fi
mkdir "$work/photos"
for i in $(seq -w 1 1000); do cp "$work/photo.jpg" "$work/photos/photo$i.jpg"; done

for codec in h264 mpeg4; do
  table_header "poster frame, $codec 640x480"
  measure "$extimg" poster "$work/movie_$codec.mp4" "$work/poster.bmp"
  ext=$wall_ms
  row "extimg poster" "$(check "$work/poster.bmp" 640x480)"
  measure ffmpeg -y -loglevel error -i "$work/movie_$codec.mp4" -frames:v 1 "$work/out.bmp"
  row "ffmpeg -frames:v 1 out.bmp" "all $cores; $(check "$work/out.bmp" 640x480), extimg/this $(ratio "$ext" "$wall_ms")"
done

dates() { grep -c '2011.06.30 08:15:00' "$work/.out" || true; }
table_header "capture dates of 1000 JPEG files"
measure "$extimg" date "$work"/photos/*.jpg
ext=$wall_ms
row "extimg date" "$(dates) of 1000 dated"
if [ "$have_exiftool" = 1 ]; then
  per_process=$(((1000 + cores - 1) / cores))
  cat >"$work/exiftool.sh" <<EXIF
ls "$work/photos"/*.jpg | xargs -P $cores -n $per_process exiftool -DateTimeOriginal
EXIF
  measure sh "$work/exiftool.sh"
  row "exiftool -DateTimeOriginal x $cores processes" "all $cores; $(dates) of 1000 dated, extimg/this $(ratio "$ext" "$wall_ms")"
else
  have exiftool "exiftool -DateTimeOriginal" || true
fi
