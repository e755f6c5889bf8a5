#!/usr/bin/env bash
# Peak memory of a sized load: `extimg thumb` of a 6000 x 6000 picture of
# each layout into 800 x 600, the whole-process peak resident size (from
# /usr/bin/time) and wall time. A 6000 x 6000 picture takes 137 MB at four
# bytes a pixel, 103 MB at three, 34 MB at one. Layouts whose rows are
# reduced by boxes as they are decoded (PNG, GIF, TIFF in strips or tiles,
# lossy WebP with alpha) stay near the process's own size; the others hold
# what their decoder holds (an interlaced GIF: its frame's indices; a
# lossless WebP: libwebp's whole frame). Needs
# Pillow and NumPy to make the pictures, and ImageMagick for the tiled TIFF.
set -euo pipefail
extimg=${1:?usage: sized_load_memory.sh PATH-TO-EXTIMG}
side=${SIDE:-6000}
python=/usr/bin/python3
[ -x "$python" ] || python=python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "making ${side}x${side} pictures in $work"
"$python" - "$work" "$side" <<'EOF'
import sys
import numpy as np
from PIL import Image
folder, n = sys.argv[1], int(sys.argv[2])
y, x = np.mgrid[0:n, 0:n]
r = (x * 255 // n).astype(np.uint8)
g = (y * 255 // n).astype(np.uint8)
b = ((x * 7 + y * 13) % 256).astype(np.uint8)
a = (((x // 300 + y // 300) % 2) * 255).astype(np.uint8)
rgb = Image.fromarray(np.dstack([r, g, b]), "RGB")
rgba = Image.fromarray(np.dstack([r, g, b, a]), "RGBA")
palette = rgb.quantize(256)
rgba.save(f"{folder}/rgba.png", compress_level=1)
rgba.convert("LA").save(f"{folder}/gray-alpha.png", compress_level=1)
palette.save(f"{folder}/palette.png", compress_level=1)
palette.save(f"{folder}/palette-clear.png", transparency=0, compress_level=1)
palette.save(f"{folder}/frame.gif", interlace=False)
palette.save(f"{folder}/frame-clear.gif", transparency=0, interlace=False)
palette.save(f"{folder}/interlaced.gif", interlace=True)
rgb.save(f"{folder}/rgb.tif", compression="tiff_adobe_deflate")
rgba.save(f"{folder}/rgba.tif", compression="tiff_adobe_deflate")
rgba.save(f"{folder}/lossless-alpha.webp", lossless=True, quality=0, method=0)
rgb.save(f"{folder}/lossy.webp", quality=80)
rgba.save(f"{folder}/lossy-alpha.webp", quality=80)
rgb.save(f"{folder}/photo.jpg", quality=90)
EOF
# Pillow writes strips only; ImageMagick writes tiles.
if command -v convert >/dev/null; then
  convert "$work/rgb.tif" -define tiff:tile-geometry=256x256 -compress zip "$work/rgb-tiles.tif"
fi

printf '%-20s %8s %8s\n' "file" "peak MB" "seconds"
for file in "$work"/*.*; do
  /usr/bin/time -f '%M %e' -o "$work/time" "$extimg" thumb "$file" "$work/out.png" \
    --size 800x600 >/dev/null
  read -r peak seconds <"$work/time"
  printf '%-20s %8d %8s\n' "$(basename "$file")" $((peak / 1024)) "$seconds"
done
