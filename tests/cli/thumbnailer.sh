#!/usr/bin/env bash
# The file-manager thumbnailer as installed: the build installed into a
# prefix of its own, its entry read and run the way a desktop runs it on
# every sample, oriented photos, WBMP, HEIC and AVIF pictures and a photo
# with a wide-gamut profile (names that need escapes in a URI), and each
# thumbnail checked with Pillow: a PNG no larger than asked, upright, sRGB.
set -u
extimg=$1
data=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
python=/usr/bin/python3
"$python" -c "import PIL.ImageCms" 2>/dev/null || fail "Pillow is missing: run scripts/setup"
command -v exiftool >/dev/null || fail "exiftool is missing: run scripts/setup"
here=$(cd "$(dirname "$0")" && pwd)
samples=$here/../../samples
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The build folder is the one above the program that holds the cache.
build=$(dirname "$extimg")
while [ ! -f "$build/CMakeCache.txt" ]; do
  [ "$build" != / ] || fail "no build folder above $extimg"
  build=$(dirname "$build")
done
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null 2>"$tmp/err" ||
  fail "install: $(cat "$tmp/err")"
entry=$prefix/share/thumbnailers/extimage.thumbnailer
[ -f "$entry" ] || fail "no thumbnailer entry in $prefix/share/thumbnailers"
[ -x "$prefix/bin/extimg" ] || fail "extimg is not installed in $prefix/bin"

# The WBMP type: a MIME database made of the installed entry alone knows
# *.wbmp files by it.
wbmp_type=$prefix/share/mime/packages/extimage-wbmp.xml
[ -f "$wbmp_type" ] || fail "no WBMP MIME type in $prefix/share/mime/packages"
if command -v update-mime-database >/dev/null; then
  mkdir -p "$tmp/mime/packages"
  cp "$wbmp_type" "$tmp/mime/packages/"
  update-mime-database "$tmp/mime" 2>"$tmp/err" || fail "update-mime-database: $(cat "$tmp/err")"
  grep -q ':image/vnd.wap.wbmp:\*\.wbmp' "$tmp/mime/globs2" ||
    fail "the MIME database does not know *.wbmp: $(cat "$tmp/mime/globs2")"
fi

# The pictures, in a folder whose name a URI escapes (space, '#', '%', ü).
pictures="$tmp/My pictures #1 100% ü"
mkdir "$pictures"
cases=()
# The two sizes desktops ask for. The one-bit pictures are kept at their
# size in the larger, and reduced by halves, where every filter gives the
# same greys (at other ratios a dither pattern's greys land where each
# filter puts them).
for photo in "$samples"/*; do
  name=$(basename "$photo")
  cp "$photo" "$pictures/"
  case $name in
    *.wbmp) sizes=(256) ;;
    *) sizes=(256 128) ;;
  esac
  # Filters and JPEG decoders differ by a few levels; a wrong picture by tens.
  for size in "${sizes[@]}"; do cases+=("$pictures/$name,$size,self,4"); done
done
cases+=("$pictures/logo.wbmp,64,self,1" "$pictures/dither.wbmp,100,self,1")
# Photos stored on their side: upright at their own size and in a box
# smaller than they are, which they fit by the sides shown. (The reference is
# an area average; the thumbnail's sharper filter differs by a few levels at
# 16 pixels, a turned picture by tens.)
for ending in jpg png tif webp; do
  cp "$data/orientation/orientation_6.$ending" "$pictures/"
  for size in 128 16; do
    cases+=("$pictures/orientation_6.$ending,$size,$data/orientation/upright.png,6")
  done
done
# HEIF photos, shown by their own transformations, compared with libheif's
# own decoder when it is installed.
heif_photos=("$data/orientation/exif_6.heic" "$data/heif/valid/rotated.heic"
  "$data/heif/valid/quad_thumbnail.heic" "$data/heif/valid/alpha.avif" "$data/heif/valid/quad.avif")
for photo in "${heif_photos[@]}"; do
  name=$(basename "$photo")
  cp "$photo" "$pictures/"
  reference=none
  if command -v heif-convert >/dev/null; then
    heif-convert --quiet "$photo" "$tmp/$name.png" >/dev/null 2>&1 ||
      heif-convert "$photo" "$tmp/$name.png" >/dev/null 2>&1 || fail "heif-convert $name"
    reference=$tmp/$name.png
  fi
  cases+=("$pictures/$name,128,$reference,2")
done

# A photo whose colours are in a wide-gamut space: its thumbnail shows them
# in sRGB, as the profile's conversion gives them, far from the stored
# numbers.
"$python" "$here/../../bench/make_profile.py" "$tmp/wide.icc" || fail "make_profile.py"
cp "$samples/landscape.jpg" "$pictures/wide gamut.jpg"
exiftool -q -overwrite_original "-ICC_Profile<=$tmp/wide.icc" "$pictures/wide gamut.jpg" ||
  fail "exiftool could not attach the profile"
"$python" - "$pictures/wide gamut.jpg" "$tmp/wide.icc" "$tmp/wide_in_srgb.png" <<'EOF' ||
import sys
from PIL import Image, ImageChops, ImageCms, ImageStat
stored = Image.open(sys.argv[1]).convert("RGB")
shown = ImageCms.profileToProfile(stored, sys.argv[2], ImageCms.createProfile("sRGB"))
apart = max(ImageStat.Stat(ImageChops.difference(stored, shown)).mean)
if apart < 15:
    sys.exit(f"the profile moves the colours by {apart:.1f} only")
shown.save(sys.argv[3])
EOF
  fail "no sRGB reference of the wide-gamut photo"
cases+=("$pictures/wide gamut.jpg,128,$tmp/wide_in_srgb.png,4")

mkdir "$tmp/thumbnails"
"$python" "$here/desktop_thumbnailer.py" "$entry" "$prefix/bin" "$tmp/thumbnails" "${cases[@]}" ||
  fail "the thumbnailer entry's thumbnails"

# What a desktop may pass that names no file here is refused, and no
# thumbnail is written.
for uri in "sftp://host/photo.jpg" "file://elsewhere$samples/dunes.jpg"; do
  "$prefix/bin/extimg" thumb --size 128 "$uri" "$tmp/refused.png" 2>"$tmp/err"
  [ $? -eq 1 ] || fail "$uri should exit 1"
  grep -q "only files on this machine" "$tmp/err" || fail "$uri: $(cat "$tmp/err")"
  [ ! -e "$tmp/refused.png" ] || fail "$uri wrote a thumbnail"
done
# A WBMP header over the size limits is refused before its picture memory.
printf '\0\0\x83\xff\x7f\x83\xff\x7f' >"$pictures/huge.wbmp"
"$prefix/bin/extimg" thumb --size 128 "$pictures/huge.wbmp" "$tmp/refused.png" 2>"$tmp/err"
[ $? -eq 1 ] || fail "a huge WBMP should exit 1"
grep -q "huge.wbmp: .*larger than the toolkit allows" "$tmp/err" || fail "huge WBMP: $(cat "$tmp/err")"
[ ! -e "$tmp/refused.png" ] || fail "a huge WBMP wrote a thumbnail"
echo "thumbnailer.sh: ${#cases[@]} thumbnails passed"
