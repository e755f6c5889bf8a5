#!/usr/bin/env bash
# The contact sheet measured against its goals in one run, each case beside
# the programs a user would pick instead, every row with its wall time, CPU
# time and peak memory, and a table of the goals at the end:
#   1. PHOTOS photos of 3000x2000 (default 200) into 200x150 cells, JPEG:
#      extimg within 1.0x the parallel `djpeg -scale 1/8` floor and 0.45x
#      vipsthumbnail on every core + `vips arrayjoin`.
#   2. The same photos into 800x600 cells: within 1.5x the `djpeg -scale 3/8`
#      floor.
#   3. MANY photos (default 2000) into 200x150 cells: the time a photo within
#      1.2x that of case 1.
#   4. PAGED photos (default 20000) as pages: PAGE_ROWS rows a page (default:
#      the pages extimg cuts by itself).
#   5. PNGS pictures (default 15) of PNG_SIDE x PNG_SIDE pixels (default 6000)
#      in PNG into the default sheet.
#   6. The Deep Zoom pyramid of case 4's folder (`extimg sheet DIR --zoom`):
#      within 1.3x the paged sheet's time and 200 MB, and within 0.5x
#      vipsthumbnail on every core, `vips arrayjoin` of the thumbnails in the
#      same grid and vips's Deep Zoom writer (256-pixel tiles, no overlap,
#      JPEG quality 90).
# Cases 1-3 and 5 want a peak of at most the sheet's canvas (width x height x
# 3 bytes) + 40 MB (+ 100 MB for the large PNGs); case 4 one page's canvas +
# 40 MB. Every peer writes the same grid (the about-square columns extimg
# picks, cells of 8 pixels apart and 8 around, background 282828), JPEG at
# quality 90 with the colour halved across and down as extimg's JPEG writer
# halves it (vips keeps it whole at 90 unless told), and is checked: sheet and page sizes, vips's sheet against
# extimg's pixels, both pyramids' .dzi and tiles (check_zoom.py). Programs
# that make one thumbnail at a time run in one process per core, each on one
# thread; their peak memory is the largest single process. vips's command
# line keeps what each step makes in a file of its own format (.v) for the
# next, as a user of it would.
#
# The photos are made once into DATA (default BUILD/bench_data/sheet_goals
# for BUILD/tools/extimg) and kept: copies for cases 1-2, hard links of those
# for the large folders. QUICK=1 is a smoke run over small folders; CASES
# (default "1 2 3 4 5 6") picks cases (3 compares with 1, 6 with 4); RUNS
# (default 3) runs of each small case, BIG_RUNS (default 1) of cases 4 and 6.
# Peers that are not installed are skipped, and so is case 6's extimg row
# while the sheet has no --zoom.
set -euo pipefail
extimg=$(realpath "${1:?usage: compare_sheet_goals.sh PATH-TO-EXTIMG}")
if [ "${QUICK:-0}" = 1 ]; then
  photos=${PHOTOS:-24} many=${MANY:-96} paged=${PAGED:-400} page_rows=${PAGE_ROWS-6}
  pngs=${PNGS:-3} png_side=${PNG_SIDE:-2000} runs=${RUNS:-1} block_rows=${VIPS_BLOCK_ROWS:-8}
else
  photos=${PHOTOS:-200} many=${MANY:-2000} paged=${PAGED:-20000} page_rows=${PAGE_ROWS-}
  pngs=${PNGS:-15} png_side=${PNG_SIDE:-6000} runs=${RUNS:-3} block_rows=${VIPS_BLOCK_ROWS:-}
fi
big_runs=${BIG_RUNS:-1}
data=${DATA:-$(dirname "$extimg")/../bench_data/sheet_goals}
mkdir -p "$data"
data=$(realpath "$data")
work=$(mktemp -d "$data/run.XXXXXX")
trap 'rm -rf "$work"' EXIT
# shellcheck source=timing.sh
source "$(dirname "$0")/timing.sh"
# shellcheck source=sheet_photos.sh
source "$(dirname "$0")/sheet_photos.sh"
background="40 40 40"  # extimg's default sheet colour, 282828

# once DIR COMMAND...: fills DIR with COMMAND unless an earlier run did.
once() {
  local dir=$1
  shift
  [ -e "$dir/.complete" ] && return 0
  echo "making $dir"
  rm -rf "$dir" && mkdir -p "$dir"
  "$@"
  touch "$dir/.complete"
}

# big_pngs DIR COUNT SIDE: SIDE x SIDE PNGs, the seeds in turn stretched.
big_pngs() {
  local n
  for n in $(seq "$2"); do printf '%d %03d\n' $((n % 8)) "$n"; done |
    xargs -P "$cores" -n 2 sh -c \
      'vips thumbnail "$0/seed$3.jpg" "$1/big$4.png[compression=1]" $2 --height $2 --size force' \
      "$data/seeds" "$1" "$3"
}

# wanted CASE: true when CASES (default all) names the case.
cases=${CASES:-1 2 3 4 5 6}
wanted() { [[ " $cases " == *" $1 "* ]]; }

once "$data/seeds" seed_photos "$data/seeds"
photos_dir=$data/photos$photos
many_dir=$data/links${many}_of$photos
paged_dir=$data/links${paged}_of$photos
png_dir=$data/png${pngs}_of$png_side
once "$photos_dir" copied_photos "$data/seeds" "$photos_dir" "$photos"
if wanted 3; then once "$many_dir" linked_photos "$photos_dir" "$many_dir" "$many"; fi
if wanted 4 || wanted 6; then once "$paged_dir" linked_photos "$photos_dir" "$paged_dir" "$paged"; fi
if wanted 5 && command -v vips >/dev/null; then once "$png_dir" big_pngs "$png_dir" "$pngs" "$png_side"; fi

# grid COUNT CELLW CELLH: "COLUMNS ROWS WIDTH HEIGHT" of the sheet extimg
# lays out by default: the columns of the smallest square grid that holds
# COUNT, 8 pixels between cells and around them.
grid() {
  awk -v n="$1" -v w="$2" -v h="$3" 'BEGIN {
    c = int(sqrt(n)); while (c * c < n) c++; while (c > 1 && (c - 1) * (c - 1) >= n) c--
    r = int((n + c - 1) / c); printf "%d %d %d %d\n", c, r, 8 + c * (w + 8), 8 + r * (h + 8) }'
}
canvas_mb() { awk -v w="$1" -v h="$2" -v more="$3" 'BEGIN { printf "%d", w * h * 3 / 1048576 + more }'; }
per_process() { echo $((($1 + cores - 1) / cores)); }

# The goals table, printed at the end: one line per goal.
goals=()
# goal TEXT MEASURED LIMIT UNIT: MEASURED ("-" when not measured) against
# the most it may be.
goal() {
  local verdict shown=$2$4
  verdict=$(awk -v m="$2" -v l="$3" 'BEGIN { if (m == "-" || l == "-") print "not measured"; else print (m + 0 <= l + 0 ? "met" : "MISSED") }')
  [ "$2" = - ] && shown=-
  goals+=("$(printf '%-64s %10s %10s  %s' "$1" "$shown" "<=$3$4" "$verdict")")
}
# per_photo_ratio MS_A COUNT_A MS_B COUNT_B: the time a photo of A over B's.
per_photo_ratio() {
  if [ "$1" = failed ] || [ "$3" = failed ]; then echo "-"; return; fi
  awk -v a="$1" -v n="$2" -v b="$3" -v m="$4" 'BEGIN { printf "%.2f", (a / n) / (b / m) }'
}
peak_or_dash() { [ "$wall_ms" = failed ] && echo "-" || echo "$peak_mb"; }

# floor_row SCALE DIR COUNT NAME: the floor of a sheet of DIR, every photo
# decoded by `djpeg -scale SCALE` into nothing on every core; one decode is
# checked against the size it should have. Sets floor_ms.
floor_row() {
  floor_ms=failed
  have djpeg "$4" || return 0
  local per
  per=$(per_process "$3")
  cat >"$work/floor.sh" <<FLOOR
printf '%s\n' "$2"/*.jpg | xargs -P $cores -n $per sh -c 'for f; do djpeg -scale $1 -outfile /dev/null "\$f"; done' _
FLOOR
  djpeg -scale "$1" -outfile "$work/floor.ppm" "$data/seeds/seed0.jpg"
  local side
  side=$(awk -v s="$1" 'BEGIN { split(s, f, "/"); printf "%dx%d", int((3000 * f[1] + f[2] - 1) / f[2]), int((2000 * f[1] + f[2] - 1) / f[2]) }')
  measure sh "$work/floor.sh"
  floor_ms=$wall_ms
  row "$4" "all $cores; decodes only, one decode $(check "$work/floor.ppm" "$side")"
}

# vips_script DIR COUNT OUT: the script of vips's sheet of DIR: thumbnails
# of 200x150 in vips's own format on every core, joined in the grid of
# extimg's sheet, the border added, saved as OUT (a JPEG, or NAME.dz[...]
# for a pyramid). vips takes the list of pictures to join in one argument,
# which holds at most 128 KB, so a large sheet is joined in blocks of rows
# that are then stacked; vips's Deep Zoom writer saves the last step.
vips_script() {
  local dir=$1 count=$2 out=$3 columns rows width
  read -r columns rows width _ < <(grid "$count" 200 150)
  local per block=${block_rows:-$((100000 / (columns * 10)))}
  per=$(per_process "$count")
  [ "$block" -ge 1 ] || block=1
  local blocks=$(((rows + block - 1) / block))
  local join="--across $columns --hspacing 208 --vspacing 158 --halign centre --valign centre"
  rm -rf "$work/vt" && mkdir -p "$work/vt"
  # The thumbnails' names, a block of rows on each line.
  (cd "$dir" && printf '%s\n' *.jpg) | sed 's/\.jpg$/.v/' |
    xargs -x -n $((columns * block)) echo >"$work/blocks.txt"
  {
    echo "set -e"
    echo "rm -rf \"$work\"/vt/*.v \"$work\"/block*.v \"$work\"/vsheet* \"$work\"/vzoom* && cd \"$work/vt\""
    echo "printf '%s\n' \"$dir\"/*.jpg | VIPS_CONCURRENCY=1 xargs -P $cores -n $per vipsthumbnail -s 200x150 -o \"$work/vt/%s.v\""
    local b=1 names
    while read -r names; do
      local high=$((block * 158)) target="$work/block$b.v"
      [ "$b" = "$blocks" ] && high=$(((rows - block * (blocks - 1)) * 158 + 8))
      [ "$blocks" = 1 ] && target=$out
      # The raw block's cells are 208 x 158 with the picture centred; 4
      # pixels more at the left and top put them where extimg's are.
      echo "vips arrayjoin \"$names\" \"$work/raw$b.v\" $join --background \"$background\" &&" \
        "vips embed \"$work/raw$b.v\" \"$target\" 4 4 $width $high --extend background --background \"$background\" &&" \
        "rm \"$work/raw$b.v\" & pids=\"\$pids \$!\""
      b=$((b + 1))
    done <"$work/blocks.txt"
    echo "for pid in \$pids; do wait \$pid; done"
    if [ "$blocks" -gt 1 ]; then
      local into=$work/block1.v
      for b in $(seq 2 "$blocks"); do
        local next=$work/stack$b.v
        [ "$b" = "$blocks" ] && next=$out
        echo "vips join \"$into\" \"$work/block$b.v\" \"$next\" vertical && rm \"$into\" \"$work/block$b.v\""
        into=$next
      done
    fi
  } >"$work/vips.sh"
}

# extimg_size: the "W H PAGES" of the sheet extimg said it wrote.
extimg_size() {
  local line
  line=$(head -1 "$work/.out")
  if [[ $line =~ ([0-9]+)\ x\ ([0-9]+), ]]; then
    local pages=1
    [[ $line =~ ([0-9]+)\ pages\ of ]] && pages=${BASH_REMATCH[1]}
    [[ $line =~ ([0-9]+)\ x\ ([0-9]+), ]]
    echo "${BASH_REMATCH[1]} ${BASH_REMATCH[2]} $pages"
  else
    echo "0 0 0"
  fi
}

echo "photos in $data; scratch in $work"
# What a case leaves for the goals of a later one.
ext1=failed ext4=failed
# The whole grid of the large folder, which the pages of case 4 cut and the
# pyramid of case 6 holds.
read -r columns4 rows4 width4 height4 < <(grid "$paged" 200 150)

if wanted 1; then
  read -r columns1 _ width1 height1 < <(grid "$photos" 200 150)
  table_header "1. $photos JPEGs of 3000x2000 into 200x150 cells ($columns1 columns, ${width1}x$height1), JPEG quality 90"
  measure "$extimg" sheet "$photos_dir" -o "$work/sheet1.jpg" --cell 200x150
  ext1=$wall_ms ext1_peak=$(peak_or_dash)
  row "extimg sheet" "all $cores; $(check "$work/sheet1.jpg" "${width1}x$height1")"
  floor_row 1/8 "$photos_dir" "$photos" "djpeg -scale 1/8, $cores processes (floor)"
  floor1=$floor_ms
  vips1=failed
  if have vipsthumbnail "vipsthumbnail x $cores + vips arrayjoin"; then
    vips_script "$photos_dir" "$photos" "$work/vsheet1.jpg[Q=90,subsample-mode=on]"
    measure sh "$work/vips.sh"
    vips1=$wall_ms
    reference=() against=""
    [ -s "$work/sheet1.jpg" ] && reference=("$work/sheet1.jpg" 8) against=" from extimg's"
    row "vipsthumbnail x $cores + vips arrayjoin" \
      "all $cores; $(check "$work/vsheet1.jpg" "${width1}x$height1" "${reference[@]}")$against"
  fi
  goal "1. extimg / djpeg -scale 1/8 floor ($photos photos, 200x150)" "$(ratio "$ext1" "$floor1")" 1.00 x
  goal "1. extimg / vipsthumbnail + arrayjoin" "$(ratio "$ext1" "$vips1")" 0.45 x
  goal "1. extimg's peak, MB (canvas + 40)" "$ext1_peak" "$(canvas_mb "$width1" "$height1" 40)" ""
fi

if wanted 2; then
  read -r columns2 _ width2 height2 < <(grid "$photos" 800 600)
  table_header "2. the same photos into 800x600 cells ($columns2 columns, ${width2}x$height2), JPEG quality 90"
  measure "$extimg" sheet "$photos_dir" -o "$work/sheet2.jpg" --cell 800x600
  ext2=$wall_ms ext2_peak=$(peak_or_dash)
  row "extimg sheet --cell 800x600" "all $cores; $(check "$work/sheet2.jpg" "${width2}x$height2")"
  floor_row 3/8 "$photos_dir" "$photos" "djpeg -scale 3/8, $cores processes (floor)"
  goal "2. extimg / djpeg -scale 3/8 floor (800x600 cells)" "$(ratio "$ext2" "$floor_ms")" 1.50 x
  goal "2. extimg's peak, MB (canvas + 40)" "$ext2_peak" "$(canvas_mb "$width2" "$height2" 40)" ""
fi

if wanted 3; then
  read -r columns3 _ width3 height3 < <(grid "$many" 200 150)
  table_header "3. $many photos (hard links of the $photos) into 200x150 cells ($columns3 columns, ${width3}x$height3)"
  measure "$extimg" sheet "$many_dir" -o "$work/sheet3.jpg"
  ext3=$wall_ms ext3_peak=$(peak_or_dash)
  row "extimg sheet" "all $cores; $(check "$work/sheet3.jpg" "${width3}x$height3")"
  rm -f "$work/sheet3.jpg"
  goal "3. extimg's time a photo, $many photos / $photos photos" "$(per_photo_ratio "$ext3" "$many" "$ext1" "$photos")" 1.20 x
  goal "3. extimg's peak, MB (canvas + 40)" "$ext3_peak" "$(canvas_mb "$width3" "$height3" 40)" ""
fi

if wanted 4; then
  small_runs=$runs
  runs=$big_runs
  rows_option=()
  [ -n "$page_rows" ] && rows_option=(--rows "$page_rows")
  table_header "4. $paged photos into 200x150 cells ($columns4 columns, $rows4 rows) as pages of ${page_rows:-the automatic} rows"
  measure "$extimg" sheet "$paged_dir" -o "$work/sheet4.jpg" "${rows_option[@]}"
  ext4=$wall_ms ext4_peak=$(peak_or_dash)
  page_limit=-
  if [ "$wall_ms" != failed ]; then
    read -r page_width page_height pages < <(extimg_size)
    page_limit=$(canvas_mb "$page_width" "$page_height" 40)
    written=$(find "$work" -maxdepth 1 -name 'sheet4*.jpg' | wc -l)
    first=$work/sheet4.jpg
    [ "$pages" -gt 1 ] && first=$work/sheet4-1.jpg
    row "extimg sheet${page_rows:+ --rows $page_rows}" \
      "all $cores; $pages pages of ${page_width}x$page_height ($written written), the first $(check "$first" "${page_width}x$page_height")"
  else
    row "extimg sheet" ""
  fi
  rm -f "$work"/sheet4*.jpg
  goal "4. extimg's peak, MB (a page's canvas + 40)" "$ext4_peak" "$page_limit" ""
  runs=$small_runs
fi

if wanted 5; then
  read -r _ _ width5 height5 < <(grid "$pngs" 200 150)
  table_header "5. $pngs PNGs of ${png_side}x$png_side into the default sheet (${width5}x$height5)"
  if [ -e "$png_dir/.complete" ]; then
    measure "$extimg" sheet "$png_dir" -o "$work/sheet5.jpg"
    ext5_peak=$(peak_or_dash)
    row "extimg sheet" "all $cores; $(check "$work/sheet5.jpg" "${width5}x$height5")"
  else
    ext5_peak=-
    echo "(the PNGs are made with vips, which is not installed; skipped)"
  fi
  goal "5. extimg's peak, MB (canvas + 100), $pngs PNGs of $png_side" "$ext5_peak" "$(canvas_mb "$width5" "$height5" 100)" ""
fi

if wanted 6; then
  runs=$big_runs
  table_header "6. the Deep Zoom pyramid of the $paged photos' sheet (${width4}x$height4, 256-pixel tiles, JPEG quality 90)"
  ext6=failed ext6_peak=-
  if "$extimg" sheet --help 2>&1 | grep -q -- '--zoom'; then
    # Each run starts without the last one's pyramid, as vips's does.
    measure sh -c 'rm -rf "$2.dzi" "$2_files" "$2.html" && exec "$0" sheet "$1" --zoom "$2"' \
      "$extimg" "$paged_dir" "$work/zoom"
    ext6=$wall_ms ext6_peak=$(peak_or_dash)
    page=missing
    [ -s "$work/zoom.html" ] && page=written
    row "extimg sheet --zoom" \
      "all $cores; $("$python" "$bench_dir/check_zoom.py" "$work/zoom.dzi" "${width4}x$height4" || true), its page $page"
  else
    printf '%-46s %s\n' "extimg sheet --zoom" "(this extimg has no --zoom; skipped)"
  fi
  vips6=failed
  if have vipsthumbnail "vipsthumbnail x $cores + arrayjoin + Deep Zoom"; then
    vips_script "$paged_dir" "$paged" "$work/vzoom.dz[container=fs,tile-size=256,overlap=0,suffix=.jpg[Q=90,subsample-mode=on]]"
    measure sh "$work/vips.sh"
    vips6=$wall_ms
    reference=() against=""
    [ -s "$work/zoom.dzi" ] && reference=("$work/zoom.dzi") against=" from extimg's"
    row "vipsthumbnail x $cores + arrayjoin + Deep Zoom" \
      "all $cores; $("$python" "$bench_dir/check_zoom.py" "$work/vzoom.dzi" "${width4}x$height4" "${reference[@]}" || true)$against"
    rm -rf "$work/vt" "$work"/vzoom* "$work"/zoom*
  fi
  goal "6. extimg --zoom / the paged sheet ($paged photos)" "$(ratio "$ext6" "$ext4")" 1.30 x
  goal "6. extimg --zoom's peak, MB" "$ext6_peak" 200 ""
  goal "6. extimg --zoom / vipsthumbnail + arrayjoin + Deep Zoom" "$(ratio "$ext6" "$vips6")" 0.50 x
fi

echo
printf '%-64s %10s %10s  %s\n' "goals" "measured" "goal" ""
printf '%s\n' "${goals[@]}"
