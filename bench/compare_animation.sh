#!/usr/bin/env bash
# Loading the frame list of a 20-frame 800 x 600 GIF, side by side with the
# programs a user would ask about such a file: gifsicle --info and
# ImageMagick's identify read its records, ImageMagick's convert to null:
# decodes every frame. extimg info reads the records too (it counts the
# frames without decoding them); the toolkit's frame-list load decodes every
# frame into its 32-bit frame, in the process (bench_animation). Each row
# shows the mean wall and CPU time (user + system) of hyperfine's runs and
# the frame count the program reported.
set -euo pipefail
extimg=${1:?usage: compare_animation.sh PATH-TO-EXTIMG}
bench=$(cd "$(dirname "$extimg")/../bench" && pwd)
runs=${RUNS:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench/make_animation_gif" "$work/anim.gif"
echo "a 20-frame 800 x 600 GIF of $(stat -c %s "$work/anim.gif") bytes"
echo
echo "whole process, hyperfine -N --warmup 3 --runs $runs:"
printf '  %-36s %8s %8s  %s\n' "" "mean ms" "CPU ms" "frames reported"
# The frames each program reports, from its own output.
frames() {
  case $1 in
    "$extimg") "$@" | grep -o '[0-9]\+ frames' | grep -o '[0-9]\+' ;;
    gifsicle) "$@" | grep -o '[0-9]\+ images' | grep -o '[0-9]\+' ;;
    identify) "$@" | wc -l ;;
    convert) "$1" "$2" -verbose "$3" 2>&1 | grep -c '=>' ;;
  esac
}
for command in "$extimg info $work/anim.gif" "gifsicle --info $work/anim.gif" \
  "identify $work/anim.gif" "convert $work/anim.gif null:"; do
  program=${command%% *}
  command -v "$program" >/dev/null || { printf '  %-36s (not installed, skipped)\n' "$(basename "$program")"; continue; }
  hyperfine -N --warmup 3 --runs "$runs" --export-csv "$work/t.csv" "$command" >/dev/null 2>&1
  shown=${command//"$work"\//}
  read -r mean cpu < <(awk -F, 'NR == 2 { print $2 * 1000, ($5 + $6) * 1000 }' "$work/t.csv")
  # shellcheck disable=SC2086 # the command's words, as hyperfine runs them
  printf '  %-36s %8.2f %8.2f  %s\n' "${shown//$extimg/extimg}" "$mean" "$cpu" "$(frames $command)"
done
echo
echo "in the process (every frame decoded into the frame list):"
"$bench/bench_animation" --benchmark_filter=BM_LoadFrameList 2>/dev/null | grep BM_
