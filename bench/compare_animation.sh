#!/usr/bin/env bash
# Loading the frame list of a 20-frame 800 x 600 GIF, side by side with the
# programs a user would ask about such a file: gifsicle --info and
# ImageMagick's identify read its records, ImageMagick's convert to null:
# decodes every frame. extimg info reads the records too (it counts the
# frames without decoding them); the toolkit's frame-list load decodes every
# frame into its 32-bit frame, in the process (bench_animation).
set -euo pipefail
extimg=${1:?usage: compare_animation.sh PATH-TO-EXTIMG}
bench=$(cd "$(dirname "$extimg")/../bench" && pwd)
runs=${RUNS:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench/make_animation_gif" "$work/anim.gif"
echo "a 20-frame 800 x 600 GIF of $(stat -c %s "$work/anim.gif") bytes"
echo
echo "whole process, mean ms of hyperfine -N --warmup 3 --runs $runs:"
for command in "$extimg info $work/anim.gif" "gifsicle --info $work/anim.gif" \
  "identify $work/anim.gif" "convert $work/anim.gif null:"; do
  program=${command%% *}
  command -v "$program" >/dev/null || { printf '  %-28s (not installed)\n' "$(basename "$program")"; continue; }
  hyperfine -N --warmup 3 --runs "$runs" --export-csv "$work/t.csv" "$command" >/dev/null 2>&1
  shown=${command//"$work"\//}
  printf '  %-36s %8.2f\n' "${shown//$extimg/extimg}" "$(awk -F, 'NR == 2 { print $2 * 1000 }' "$work/t.csv")"
done
echo
echo "in the process (every frame decoded into the frame list):"
"$bench/bench_animation" --benchmark_filter=BM_LoadFrameList 2>/dev/null | grep BM_
