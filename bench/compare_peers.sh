#!/usr/bin/env bash
# Whole-process comparison of extimg with the programs a user would pick
# instead, on the same files in one run: start-up against djpeg, a full
# decode against djpeg (libjpeg-turbo's own) and `vips avg` (which decodes
# the picture and writes nothing), and the header read of `extimg info`
# against ImageMagick's `identify -ping`, with the ratios. Short commands
# run under hyperfine (the median of many runs, the mean CPU time); the
# decodes take the best of several runs. Each program's result is checked:
# the sizes extimg and identify report, djpeg's pixels (one more run into a
# file), and vips's mean against Pillow's.
set -euo pipefail
extimg=${1:?usage: compare_peers.sh PATH-TO-EXTIMG}
runs=${RUNS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=timing.sh
source "$(dirname "$0")/timing.sh"

echo "making test pictures in $work"
convert -size 6000x4000 plasma:fractal -seed 3 -quality 90 "$work/photo.jpg"
convert -size 2000x1500 plasma:fractal -seed 5 \( -size 2000x1500 radial-gradient:white-black \) \
  -alpha off -compose copy_opacity -composite -depth 8 "$work/alpha.png"
convert -size 64x48 plasma:fractal -seed 7 -quality 90 "$work/small.jpg"

# The command as the table shows it: extimg by its name, pictures by theirs.
shown() { local text=${1//"$extimg"/extimg}; echo "${text//"$work"\//}"; }

# quick COMMAND: sets quick_ms (median) and quick_cpu (mean user + system)
# of hyperfine's runs; hyperfine starts the command without a shell.
quick_runs=${QUICK_RUNS:-300}
quick() {
  hyperfine -N --warmup 20 --runs "$quick_runs" --export-csv "$work/quick.csv" "$1" >/dev/null 2>&1
  read -r quick_ms quick_cpu < <(awk -F, 'NR == 2 { printf "%.3f %.3f\n", $4 * 1000, ($5 + $6) * 1000 }' "$work/quick.csv")
}
quick_row() {  # COMMAND NOTE
  quick "$1"
  printf '%-46s %8s %8s  %s\n' "$(shown "$1")" "$quick_ms" "$quick_cpu" "$2"
}
# What a command prints about a picture's size, "W x H", as a check.
said_size() { "$@" 2>/dev/null | grep -o '[0-9]\+ *x *[0-9]\+' | head -1 | tr -d ' '; }

echo
echo "start-up and header reads, whole process, hyperfine -N --warmup 20 --runs $quick_runs"
echo "(extimg is $extimg; pictures are in $work)"
printf '%-46s %8s %8s  %s\n' "" "median" "CPU ms" "output"
quick_row "$extimg --version" "$("$extimg" --version | head -1)"
if have djpeg "djpeg"; then
  quick_row "djpeg -version" "$(djpeg -version 2>&1 | head -1)"
fi
quick_row "$extimg info --decode $work/small.jpg" "$(said_size "$extimg" info --decode "$work/small.jpg")"
if have djpeg "djpeg"; then
  djpeg -outfile "$work/small.ppm" "$work/small.jpg"
  quick_row "djpeg -outfile /dev/null $work/small.jpg" "$(check "$work/small.ppm" 64x48 "$work/small.jpg")"
fi
quick_row "$extimg info $work/photo.jpg" "$(said_size "$extimg" info "$work/photo.jpg")"
if have identify "identify -ping"; then
  quick_row "identify -ping $work/photo.jpg" "$(said_size identify -ping "$work/photo.jpg")"
fi

table_header "full decode, best of $runs"
measure "$extimg" info --decode "$work/photo.jpg"
ext_jpeg=$wall_ms
row "extimg info --decode JPEG 6000x4000" "1; $(grep -o '[0-9]\+ x [0-9]\+' "$work/.out" | tr -d ' ')"
if have djpeg "djpeg JPEG 6000x4000"; then
  measure djpeg -outfile /dev/null "$work/photo.jpg"
  djpeg -outfile "$work/photo.ppm" "$work/photo.jpg"
  row "djpeg -outfile /dev/null JPEG 6000x4000" "1; $(check "$work/photo.ppm" 6000x4000 "$work/photo.jpg"), extimg/this $(ratio "$ext_jpeg" "$wall_ms")"
fi
mean_jpeg=$(picture_mean "$work/photo.jpg")
mean_png=$(picture_mean "$work/alpha.png")
if have vips "vips avg JPEG 6000x4000"; then
  measure vips avg "$work/photo.jpg"
  row "vips avg JPEG 6000x4000" "1 for the decode; mean $(close "$(cat "$work/.out")" "$mean_jpeg"), extimg/this $(ratio "$ext_jpeg" "$wall_ms")"
fi
measure "$extimg" info --decode "$work/alpha.png"
ext_png=$wall_ms
row "extimg info --decode PNG 2000x1500 RGBA" "1; $(grep -o '[0-9]\+ x [0-9]\+' "$work/.out" | tr -d ' ')"
if have vips "vips avg PNG 2000x1500 RGBA"; then
  measure vips avg "$work/alpha.png"
  row "vips avg PNG 2000x1500 RGBA" "1 for the decode; mean $(close "$(cat "$work/.out")" "$mean_png"), extimg/this $(ratio "$ext_png" "$wall_ms")"
fi
