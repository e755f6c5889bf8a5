#!/usr/bin/env bash
# Whole-process comparison of the thumbnail and contact-sheet jobs with the
# programs a user would pick instead, on the same files in one run. Every
# program writes JPEG at quality 90 into 200x150 boxes, with a size hint of
# twice the box where it takes one. Programs that make one thumbnail at a
# time run over the files in one process per core (nproc), each process on
# one thread (OMP_NUM_THREADS, VIPS_CONCURRENCY), so that they share the
# cores instead of each starting a thread per core; their CPU time counts
# every process, their peak memory is the largest single process.
# vips is asked to halve the colour across and down as extimg's and
# libjpeg's writers do at quality 90 (it keeps it whole there unless told).
# Each output's size is checked, and each thumbnail's pixels against
# Pillow's thumbnail of the same photo. Needs the peers that
# `scripts/setup --bench` installs; those missing are skipped.
# TAGGED=1 gives every photo a wide-gamut colour profile and half of them
# the Exif orientation of a phone held upright (6), so that the sheet and the
# thumbnail turn and colour-manage them; vipsthumbnail is then asked for
# sRGB too (it turns by the orientation by itself), and the peers that would
# do neither are left out.
set -euo pipefail
extimg=${1:?usage: compare_sheet.sh PATH-TO-EXTIMG}
runs=${RUNS:-5}
photos=${PHOTOS:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=timing.sh
source "$(dirname "$0")/timing.sh"
# shellcheck source=sheet_photos.sh
source "$(dirname "$0")/sheet_photos.sh"
per_process=$(((photos + cores - 1) / cores))

echo "making test pictures in $work"
convert -size 6000x4000 plasma:fractal -seed 3 -quality 90 "$work/big.jpg"
seed_photos "$work"
tagged=${TAGGED:-0}
vips_colour=()
if [ "$tagged" = 1 ]; then
  "$python" "$(dirname "$0")/make_profile.py" "$work/wide.icc"
  for f in "$work/big.jpg" "$work"/seed*.jpg; do
    exiftool -q -overwrite_original "-ICC_Profile<=$work/wide.icc" "$f"
  done
  for i in 1 3 5 7; do exiftool -q -overwrite_original -Orientation=6 -n "$work/seed$i.jpg"; done
  vips_colour=(-e srgb)
fi
copied_photos "$work" "$work/photos" "$photos"
"$python" -c "import sys; from PIL import Image
p = Image.open(sys.argv[1]); p.thumbnail((200, 150)); p.save(sys.argv[2])" \
  "$work/big.jpg" "$work/reference.png"

# thumb_row NAME FILE NOTE: a thumbnail's row, its output checked.
thumb_row() {
  if [ "$tagged" = 1 ]; then
    row "$1" "$3; $(check "$2" 200x133)"
  else
    row "$1" "$3; $(check "$2" 200x133 "$work/reference.png" 8)"
  fi
}

table_header "thumbnail of a 6000x4000 JPEG into 200x150, JPEG quality 90"
# extimg writes JPEG at quality 90 unless told otherwise.
measure "$extimg" thumb "$work/big.jpg" "$work/t.jpg" --size 200x150
ext=$wall_ms
thumb_row "extimg thumb" "$work/t.jpg" "1"
if have djpeg "djpeg -scale 1/8 (the floor)"; then
  measure djpeg -scale 1/8 -outfile "$work/t.ppm" "$work/big.jpg"
  row "djpeg -scale 1/8 (the floor)" "1; $(check "$work/t.ppm" 750x500), extimg/this $(ratio "$ext" "$wall_ms")"
fi
if have vipsthumbnail vipsthumbnail; then
  measure vipsthumbnail "$work/big.jpg" -s 200x150 "${vips_colour[@]}" -o "$work/tv.jpg[Q=90,subsample-mode=on]"
  thumb_row "vipsthumbnail -o [Q=90]" "$work/tv.jpg" "all $cores, extimg/this $(ratio "$ext" "$wall_ms")"
fi
if [ "$tagged" != 1 ]; then  # neither turns nor colour-manages unasked
  measure convert -define jpeg:size=400x300 "$work/big.jpg" -thumbnail 200x150 -quality 90 "$work/ti.jpg"
  thumb_row "ImageMagick convert -thumbnail" "$work/ti.jpg" "all $cores, extimg/this $(ratio "$ext" "$wall_ms")"
  if have gm "GraphicsMagick convert -thumbnail"; then
    measure gm convert -size 400x300 "$work/big.jpg" -thumbnail 200x150 -quality 90 "$work/tg.jpg"
    thumb_row "GraphicsMagick convert -thumbnail" "$work/tg.jpg" "all $cores, extimg/this $(ratio "$ext" "$wall_ms")"
  fi
fi

table_header "contact sheet of $photos JPEGs of 3000x2000 (cells 200x150, 20 columns), JPEG quality 90"
measure "$extimg" sheet "$work/photos" -o "$work/sheet.jpg" --cell 200x150 --columns 20
ext=$wall_ms
row "extimg sheet" "all $cores; $(check "$work/sheet.jpg" '*x*')"
if have djpeg "djpeg -scale 1/8, $cores processes (floor)"; then
  cat >"$work/floor.sh" <<FLOOR
ls "$work/photos"/*.jpg | xargs -P $cores -n $per_process sh -c 'for f; do djpeg -scale 1/8 -outfile /dev/null "\$f"; done' _
FLOOR
  measure sh "$work/floor.sh"
  row "djpeg -scale 1/8, $cores processes (floor)" "all $cores; decodes only"
fi
if have vipsthumbnail "vipsthumbnail + vips arrayjoin"; then
  # Thumbnails in vips's own format, joined in one more process.
  cat >"$work/vips.sh" <<VIPS
rm -rf "$work/vt" && mkdir -p "$work/vt"
ls "$work/photos"/*.jpg | VIPS_CONCURRENCY=1 xargs -P $cores -n $per_process vipsthumbnail -s 200x150 ${vips_colour[*]} -o "$work/vt/%s.v"
vips arrayjoin "\$(ls "$work/vt"/*.v | tr '\n' ' ')" "$work/vsheet.jpg[Q=90,subsample-mode=on]" --across 20 --shim 8
VIPS
  measure sh "$work/vips.sh"
  vips_size=4152x1402
  [ "$tagged" = 1 ] && vips_size='*x*'  # turned photos make rows of their own height
  row "vipsthumbnail x $cores + vips arrayjoin" "all $cores; $(check "$work/vsheet.jpg" "$vips_size")"
fi
# The peers below neither turn photos nor manage their colours unasked.
[ "$tagged" = 1 ] && exit 0
# montage makes cells of 200x150 with 4 pixels around: 20 x 208 by 10 x 158.
# shellcheck disable=SC2017 # whole rows
sheet_size=4160x$(((photos + 19) / 20 * 158))
montage_options=(-geometry 200x150+4+4 -tile 20x -quality 90)
measure montage -define jpeg:size=400x300 "${montage_options[@]}" "$work/photos"/*.jpg "$work/isheet.jpg"
row "ImageMagick montage" "1 process, one photo at a time; $(check "$work/isheet.jpg" "$sheet_size")"
cat >"$work/im.sh" <<IM
rm -rf "$work/it" && mkdir -p "$work/it"
ls "$work/photos"/*.jpg | OMP_NUM_THREADS=1 xargs -P $cores -n $per_process sh -c 'for f; do b=\${f##*/}; convert -define jpeg:size=400x300 "\$f" -thumbnail 200x150 "\$0/\${b%.jpg}.miff"; done' "$work/it"
montage ${montage_options[*]} "$work/it"/*.miff "$work/isheet2.jpg"
IM
measure sh "$work/im.sh"
row "ImageMagick convert x $cores + montage" "all $cores; $(check "$work/isheet2.jpg" "$sheet_size")"
if have gm "GraphicsMagick montage"; then
  # GraphicsMagick applies the options given before the files.
  measure gm montage -size 400x300 "${montage_options[@]}" "$work/photos"/*.jpg "$work/gsheet.jpg"
  row "GraphicsMagick montage" "1 process, one photo at a time; $(check "$work/gsheet.jpg" "$sheet_size")"
  cat >"$work/gm.sh" <<GM
rm -rf "$work/gt" && mkdir -p "$work/gt"
ls "$work/photos"/*.jpg | OMP_NUM_THREADS=1 xargs -P $cores -n $per_process sh -c 'for f; do b=\${f##*/}; gm convert -size 400x300 "\$f" -thumbnail 200x150 "\$0/\${b%.jpg}.miff"; done' "$work/gt"
gm montage ${montage_options[*]} "$work/gt"/*.miff "$work/gsheet2.jpg"
GM
  measure sh "$work/gm.sh"
  row "GraphicsMagick convert x $cores + montage" "all $cores; $(check "$work/gsheet2.jpg" "$sheet_size")"
fi
