#!/usr/bin/env bash
# Whole-process comparison of the thumbnail and contact-sheet jobs with the
# programs a user would pick instead, on the same files in one run: wall time
# (best of several runs) and peak memory. Needs the peers that
# `scripts/setup --bench` installs.
set -euo pipefail
extimg=${1:?usage: compare_sheet.sh PATH-TO-EXTIMG}
runs=${RUNS:-5}
photos=${PHOTOS:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)

echo "making test pictures in $work"
convert -size 6000x4000 plasma:fractal -seed 3 -quality 90 "$work/big.jpg"
mkdir -p "$work/photos"
for i in 0 1 2 3 4 5 6 7; do
  convert -size 3000x2000 plasma:fractal -seed $((i + 11)) -quality 90 "$work/seed$i.jpg"
done
for n in $(seq -w 1 "$photos"); do cp "$work/seed$((10#$n % 8)).jpg" "$work/photos/p$n.jpg"; done

# Best wall time (s) and the peak memory (MB) of that run, of $runs runs.
measure() {
  local best= mem=
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1
    read -r secs kb <"$work/time"
    if [ -z "$best" ] || awk -v a="$secs" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$secs
      mem=$((kb / 1024))
    fi
  done
  echo "$best $mem"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) b = 0.005; printf "%.2f", a / b }'; }
row() {  # name, "secs mb", reference secs
  read -r s m <<<"$2"
  printf '%-44s %7.3f s %6d MB   extimg/this = %s\n' "$1" "$s" "$m" "$(ratio "$3" "$s")"
}

echo
echo "== thumbnail of a 6000x4000 JPEG into 200x150"
ext=$(measure "$extimg" thumb "$work/big.jpg" "$work/t.jpg" --size 200x150)
read -r ext_s ext_m <<<"$ext"
printf '%-44s %7.3f s %6d MB\n' "extimg thumb" "$ext_s" "$ext_m"
row "djpeg -scale 1/8 (the floor)" "$(measure djpeg -scale 1/8 -outfile "$work/t.ppm" "$work/big.jpg")" "$ext_s"
row "vipsthumbnail" "$(measure vipsthumbnail "$work/big.jpg" -s 200x150 -o "$work/tv.jpg")" "$ext_s"
row "ImageMagick convert -thumbnail" \
  "$(measure convert -define jpeg:size=400x300 "$work/big.jpg" -thumbnail 200x150 "$work/ti.jpg")" "$ext_s"
row "GraphicsMagick convert -thumbnail" \
  "$(measure gm convert -size 400x300 "$work/big.jpg" -thumbnail 200x150 "$work/tg.jpg")" "$ext_s"

echo
echo "== contact sheet of $photos JPEGs of 3000x2000 (cells 200x150, 20 columns) on $cores cores"
ext=$(measure "$extimg" sheet "$work/photos" -o "$work/sheet.jpg" --cell 200x150 --columns 20)
read -r ext_s ext_m <<<"$ext"
printf '%-44s %7.3f s %6d MB\n' "extimg sheet" "$ext_s" "$ext_m"
cat >"$work/floor.sh" <<FLOOR
ls "$work/photos"/*.jpg | xargs -P $cores -n 8 sh -c 'for f; do djpeg -scale 1/8 -outfile /dev/null "\$f"; done' _
FLOOR
row "djpeg -scale 1/8, $cores processes (floor)" "$(measure sh "$work/floor.sh")" "$ext_s"
cat >"$work/vips.sh" <<VIPS
mkdir -p "$work/vt" && cd "$work/vt" && rm -f ./*.jpg
vipsthumbnail "$work/photos"/*.jpg -s 200x150 -o "$work/vt/%s.jpg"
vips arrayjoin "\$(ls "$work/vt"/*.jpg | tr '\n' ' ')" "$work/vsheet.jpg" --across 20 --shim 8
VIPS
row "vipsthumbnail + vips arrayjoin" "$(measure sh "$work/vips.sh")" "$ext_s"
row "ImageMagick montage" "$(measure montage -define jpeg:size=400x300 "$work/photos"/*.jpg \
  -geometry 200x150+4+4 -tile 20x "$work/isheet.jpg")" "$ext_s"
row "GraphicsMagick montage" "$(measure gm montage -size 400x300 "$work/photos"/*.jpg \
  -geometry 200x150+4+4 -tile 20x "$work/gsheet.jpg")" "$ext_s"
