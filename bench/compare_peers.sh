#!/usr/bin/env bash
# Whole-process comparison of extimg with the programs a user would pick
# instead: djpeg (libjpeg-turbo's own) and vips, on the same files in one
# run. Prints start-up (the median of many runs) and full decodes (the best
# of several runs), with the ratios.
set -euo pipefail
extimg=${1:?usage: compare_peers.sh PATH-TO-EXTIMG}
runs=${RUNS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "making test pictures in $work"
convert -size 6000x4000 plasma:fractal -seed 3 -quality 90 "$work/photo.jpg"
convert -size 2000x1500 plasma:fractal -seed 5 \( -size 2000x1500 radial-gradient:white-black \) \
  -alpha off -compose copy_opacity -composite -depth 8 "$work/alpha.png"

# Start-up: the whole process of a job that does nothing (the version), and
# of reading one small JPEG, against djpeg doing the same. hyperfine starts
# each command without a shell and prints nothing here; its CSV has the
# median in seconds in the fourth column.
convert -size 64x48 plasma:fractal -seed 7 -quality 90 "$work/small.jpg"
startup_runs=${STARTUP_RUNS:-300}
startup_ms() {
  hyperfine -N --warmup 20 --runs "$startup_runs" --export-csv "$work/startup.csv" "$1" >/dev/null 2>&1
  awk -F, 'NR == 2 { printf "%.3f", $4 * 1000 }' "$work/startup.csv"
}
# The command as the table shows it: extimg by its name, pictures by theirs.
shown() { local text=${1//"$extimg"/extimg}; echo "${text//"$work"\//}"; }
startup_row() {
  local ours=$1 peer=$2 ours_ms peer_ms
  ours_ms=$(startup_ms "$ours")
  peer_ms=$(startup_ms "$peer")
  printf '%-44s %8s\n' "$(shown "$ours")" "$ours_ms"
  printf '%-44s %8s   extimg/djpeg = %s\n' "$(shown "$peer")" "$peer_ms" "$(ratio "$ours_ms" "$peer_ms")"
}
echo
echo "start-up, whole process: median ms of $startup_runs runs of"
echo "  hyperfine -N --warmup 20 --runs $startup_runs 'COMMAND'"
echo "  (extimg is $extimg; pictures are in $work)"
startup_row "$extimg --version" "djpeg -version"
startup_row "$extimg info --decode $work/small.jpg" "djpeg -outfile /dev/null $work/small.jpg"
echo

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


jpeg_ext=$(best_ms "$extimg" info --decode "$work/photo.jpg")
jpeg_djpeg=$(best_ms djpeg -outfile /dev/null "$work/photo.jpg")
jpeg_vips=$(best_ms vips copy "$work/photo.jpg" "$work/out.v")
png_ext=$(best_ms "$extimg" info --decode "$work/alpha.png")
png_vips=$(best_ms vips copy "$work/alpha.png" "$work/out.v")

printf '%-34s %8s\n' "decode" "best ms"
printf '%-34s %8d\n' "extimg JPEG 6000x4000" "$jpeg_ext"
printf '%-34s %8d   extimg/djpeg = %s\n' "djpeg JPEG 6000x4000" "$jpeg_djpeg" "$(ratio "$jpeg_ext" "$jpeg_djpeg")"
printf '%-34s %8d   extimg/vips  = %s\n' "vips copy JPEG 6000x4000" "$jpeg_vips" "$(ratio "$jpeg_ext" "$jpeg_vips")"
printf '%-34s %8d\n' "extimg PNG 2000x1500 RGBA" "$png_ext"
printf '%-34s %8d   extimg/vips  = %s\n' "vips copy PNG 2000x1500 RGBA" "$png_vips" "$(ratio "$png_ext" "$png_vips")"
