#!/usr/bin/env bash
# Whole-process comparison of extimg with the programs a user would pick
# instead, on the same files in one run: start-up against djpeg (the median
# of many runs), a full decode against djpeg (libjpeg-turbo's own) and vips,
# and the header read of `extimg info` against ImageMagick's `identify
# -ping` (the best of several runs), with the ratios.
set -euo pipefail
extimg=${1:?usage: compare_peers.sh PATH-TO-EXTIMG}
runs=${RUNS:-7}
quick_runs=${QUICK_RUNS:-41}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "making test pictures in $work"
convert -size 6000x4000 plasma:fractal -seed 3 -quality 90 "$work/photo.jpg"
convert -size 2000x1500 plasma:fractal -seed 5 \( -size 2000x1500 radial-gradient:white-black \) \
  -alpha off -compose copy_opacity -composite -depth 8 "$work/alpha.png"

# Best wall time of $1 runs of the rest, in microseconds. The clock is the
# shell's own, so no clock process is counted with the command.
best_us() {
  local count=$1 best=
  shift
  for _ in $(seq "$count"); do
    local start end us
    start=${EPOCHREALTIME/[.,]/}
    "$@" >/dev/null 2>&1
    end=${EPOCHREALTIME/[.,]/}
    us=$(( 10#$end - 10#$start ))
    if [ -z "$best" ] || [ "$us" -lt "$best" ]; then best=$us; fi
  done
  echo "$best"
}

ms() { awk -v us="$1" 'BEGIN { printf "%.2f", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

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


jpeg_ext=$(best_us "$runs" "$extimg" info --decode "$work/photo.jpg")
jpeg_djpeg=$(best_us "$runs" djpeg -outfile /dev/null "$work/photo.jpg")
jpeg_vips=$(best_us "$runs" vips copy "$work/photo.jpg" "$work/out.v")
png_ext=$(best_us "$runs" "$extimg" info --decode "$work/alpha.png")
png_vips=$(best_us "$runs" vips copy "$work/alpha.png" "$work/out.v")

# The header reads take a few milliseconds, so load on the machine that
# drifts during the runs would favour one side: the two commands take turns,
# and the best of each is kept.
info_ext= info_identify=
for _ in $(seq "$quick_runs"); do
  us=$(best_us 1 "$extimg" info "$work/photo.jpg")
  if [ -z "$info_ext" ] || [ "$us" -lt "$info_ext" ]; then info_ext=$us; fi
  us=$(best_us 1 identify -ping "$work/photo.jpg")
  if [ -z "$info_identify" ] || [ "$us" -lt "$info_identify" ]; then info_identify=$us; fi
done


printf '%-36s %9s\n' "whole process" "best ms"
printf '%-36s %9s\n' "extimg decode JPEG 6000x4000" "$(ms "$jpeg_ext")"
printf '%-36s %9s   extimg/djpeg = %s\n' "djpeg JPEG 6000x4000" "$(ms "$jpeg_djpeg")" "$(ratio "$jpeg_ext" "$jpeg_djpeg")"
printf '%-36s %9s   extimg/vips  = %s\n' "vips copy JPEG 6000x4000" "$(ms "$jpeg_vips")" "$(ratio "$jpeg_ext" "$jpeg_vips")"
printf '%-36s %9s\n' "extimg decode PNG 2000x1500 RGBA" "$(ms "$png_ext")"
printf '%-36s %9s   extimg/vips  = %s\n' "vips copy PNG 2000x1500 RGBA" "$(ms "$png_vips")" "$(ratio "$png_ext" "$png_vips")"
printf '%-36s %9s\n' "extimg info JPEG 6000x4000" "$(ms "$info_ext")"
printf '%-36s %9s   extimg/identify = %s\n' "identify -ping JPEG 6000x4000" "$(ms "$info_identify")" "$(ratio "$info_ext" "$info_identify")"
