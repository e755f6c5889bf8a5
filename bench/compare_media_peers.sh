#!/usr/bin/env bash
# Whole-process comparison of the media members with the programs a user
# would pick instead, on the same files in one run: extimg poster against
# ffmpeg writing one frame to a BMP, and extimg date over 1000 photos
# against exiftool reading DateTimeOriginal. Prints the best of several runs
# and the ratios.
set -euo pipefail
extimg=${1:?usage: compare_media_peers.sh PATH-TO-EXTIMG}
runs=${RUNS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_DATA_HOME/Thalvek/Thalvek Mirowen 3"

echo "making test movies and photos in $work"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=640x480:rate=25:duration=10 \
  -c:v libx264 -pix_fmt yuv420p "$work/movie_h264.mp4"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=640x480:rate=25:duration=10 \
  -c:v mpeg4 -q:v 3 "$work/movie_mpeg4.mp4"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=1024x768 -frames:v 1 \
  "$work/photo.jpg"
exiftool -q -overwrite_original -DateTimeOriginal='2011:06:30 08:15:00' "$work/photo.jpg"
mkdir "$work/photos"
for i in $(seq -w 1 1000); do cp "$work/photo.jpg" "$work/photos/photo$i.jpg"; done

# Best wall time of $runs runs, in milliseconds.
best_ms() {
  local best=
  for _ in $(seq "$runs"); do
    local start end ms
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / (b > 0 ? b : 1) }'; }

h264_ext=$(best_ms "$extimg" poster "$work/movie_h264.mp4" "$work/poster.bmp")
h264_ffmpeg=$(best_ms ffmpeg -y -loglevel error -i "$work/movie_h264.mp4" -frames:v 1 "$work/out.bmp")
mpeg4_ext=$(best_ms "$extimg" poster "$work/movie_mpeg4.mp4" "$work/poster.bmp")
mpeg4_ffmpeg=$(best_ms ffmpeg -y -loglevel error -i "$work/movie_mpeg4.mp4" -frames:v 1 "$work/out.bmp")
date_ext=$(best_ms "$extimg" date "$work"/photos/*.jpg)
date_exiftool=$(RUNS=3 best_ms exiftool -DateTimeOriginal "$work"/photos/*.jpg)

printf '%-44s %8s\n' "poster frame / photo dates" "best ms"
printf '%-44s %8d\n' "extimg poster H.264 640x480" "$h264_ext"
printf '%-44s %8d   extimg/ffmpeg   = %s\n' "ffmpeg -frames:v 1 out.bmp H.264 640x480" \
  "$h264_ffmpeg" "$(ratio "$h264_ext" "$h264_ffmpeg")"
printf '%-44s %8d\n' "extimg poster MPEG-4 640x480" "$mpeg4_ext"
printf '%-44s %8d   extimg/ffmpeg   = %s\n' "ffmpeg -frames:v 1 out.bmp MPEG-4 640x480" \
  "$mpeg4_ffmpeg" "$(ratio "$mpeg4_ext" "$mpeg4_ffmpeg")"
printf '%-44s %8d\n' "extimg date, 1000 JPEG files" "$date_ext"
printf '%-44s %8d   exiftool/extimg = %s\n' "exiftool -DateTimeOriginal, 1000 JPEG files" \
  "$date_exiftool" "$(ratio "$date_exiftool" "$date_ext")"
