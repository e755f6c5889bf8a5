# shellcheck shell=bash disable=SC2034,SC2154 # sets and reads the sourcing script's variables
# The one way the whole-process comparisons time a command, print its row,
# skip a peer that is not installed and check what it wrote. Sourced by
# bench/compare_*.sh after they set $work (their scratch folder) and $runs.
#
# Every row shows the best wall time of $runs runs, their median, the CPU
# time (user + system, children included) and the peak resident size of the
# best run; a row's note says how many cores the program can use and what
# the check of its output found.

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The Debian interpreter, which the python3-pil package serves.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
cores=$(nproc)

# measure COMMAND...: sets wall_ms, median_ms, cpu_ms and peak_mb, or
# wall_ms=failed. The last run's standard output stays in $work/.out.
measure() {
  local times=() best='' cpu='' peak=''
  for _ in $(seq "$runs"); do
    local start end us
    start=${EPOCHREALTIME/[.,]/}
    if ! /usr/bin/time -f "%U %S %M" -o "$work/.time" "$@" >"$work/.out" 2>"$work/.err"; then
      wall_ms=failed median_ms=- cpu_ms=- peak_mb=-
      return 0
    fi
    end=${EPOCHREALTIME/[.,]/}
    us=$((10#$end - 10#$start))
    times+=("$us")
    if [ -z "$best" ] || [ "$us" -lt "$best" ]; then
      best=$us
      read -r cpu peak < <(tail -1 "$work/.time" | awk '{ printf "%d %d\n", ($1 + $2) * 1000, $3 / 1024 }')
    fi
  done
  wall_ms=$((best / 1000))
  median_ms=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "%d", a[int((NR + 1) / 2)] / 1000 }')
  cpu_ms=$cpu peak_mb=$peak
}

# have PROGRAM NAME: true when PROGRAM is installed, else prints NAME's row
# as skipped.
have() {
  command -v "$1" >/dev/null 2>&1 && return 0
  printf '%-46s %s\n' "$2" "(not installed, skipped)"
  return 1
}

table_header() {
  echo
  echo "$1"
  printf '%-46s %8s %8s %8s %7s  %s\n' "" "best ms" "median" "CPU ms" "peak MB" "cores used; output"
}

# row NAME NOTE: the figures of the last measure.
row() {
  if [ "$wall_ms" = failed ]; then
    printf '%-46s %s\n' "$1" "FAILED: $(head -c 200 "$work/.err" | tr '\n' ' ')"
    return
  fi
  printf '%-46s %8s %8s %8s %7s  %s\n' "$1" "$wall_ms" "$median_ms" "$cpu_ms" "$peak_mb" "$2"
}

# check FILE WxH [REFERENCE [MEAN]]: one line on what FILE holds (see
# check_picture.py); never stops the comparison.
check() { "$python" "$bench_dir/check_picture.py" "$@" || true; }

# picture_mean FILE: the mean of every sample, to check a decode's `vips avg`.
picture_mean() { "$python" "$bench_dir/check_picture.py" --mean "$1"; }

# close A B: "ok" when two means agree within half a level.
close() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; if (d < 0) d = -d; print (d <= 0.5 ? "ok" : "WRONG") }'; }

ratio() {
  if [ "$1" = failed ] || [ "$2" = failed ]; then echo "-"; return; fi
  awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) b = 1; printf "%.2f", a / b }'
}

size_mb() { awk -v s="$(stat -c %s "$1")" 'BEGIN { printf "%.2f MB", s / 1e6 }'; }
