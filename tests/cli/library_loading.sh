#!/usr/bin/env bash
# How extimg's libraries are found and mapped: never from the working folder,
# codec libraries on the first use of their format only, libexif on the first
# date read only, FFmpeg, FreeType, fontconfig and the X library never at
# start-up, and a program whose codec or Exif module is missing says so and
# does the rest.
set -u
extimg=$(realpath "$1")
data=$2
libs=$(realpath "$3")
samples=$(cd "$(dirname "$0")/../../samples" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
codec_libraries='lib(jpeg|spng|png16|gif|tiff|webp|webpdemux|webpmux)\.so'
# Libraries that only plug-in modules link: the Exif parser, FFmpeg's, and
# FreeType and fontconfig for sheet labels.
module_libraries='lib(exif|avformat|avcodec|avutil|swscale|swresample|freetype|fontconfig)\.so'

# The libraries matching PATTERN that the dynamic loader maps while extimg
# runs with ARGS.
mapped() {
  local pattern=$1; shift
  LD_DEBUG=files LD_DEBUG_OUTPUT="$tmp/loader" "$extimg" "$@" >/dev/null 2>&1
  cat "$tmp"/loader.* | grep -oE "file=[^ ]*$pattern" | grep -oE "$pattern" | sort -u
  rm -f "$tmp"/loader.*
}
mapped_codecs() { mapped "$codec_libraries" "$@"; }

# Every file the loader tries is named from the root: no empty or relative
# search folder makes it look in the working folder.
tried=$(cd "$tmp" && LD_DEBUG=libs "$extimg" --version 2>&1 >/dev/null | grep -oE 'trying file=[^ ]*')
[ -n "$tried" ] || fail "no loader trace"
relative=$(echo "$tried" | grep -v 'file=/')
[ -z "$relative" ] || fail "the loader searches the working folder: $(echo "$relative" | head -3)"

out=$(mapped_codecs --version)
[ -z "$out" ] || fail "--version maps codec libraries: $out"
out=$(mapped "$module_libraries" --version)
[ -z "$out" ] || fail "--version maps libraries of plug-in modules: $out"
# Nor does it map the X client library, even with a display named: that
# comes with the first window.
out=$(DISPLAY=:0 LD_DEBUG=files "$extimg" --version 2>&1 >/dev/null | grep -oE 'file=[^ ]*lib(xcb|X11)[^ ]*' | sort -u)
[ -z "$out" ] || fail "--version maps the X library: $out"
out=$(mapped_codecs info "$samples/landscape.jpg")
[ "$out" = "libjpeg.so" ] || fail "info of a JPEG should map libjpeg alone, mapped: $out"
out=$(mapped "$module_libraries|$codec_libraries" date "$data/exif/original.jpg" | tr '\n' ' ')
[ "$out" = "libexif.so libjpeg.so " ] ||
  fail "date of a JPEG should map libexif and libjpeg alone, mapped: $out"

# The program and its libraries and modules copied as installed, first
# without the JPEG module, then without the Exif module instead.
rel=$(realpath --relative-to="$(dirname "$extimg")" "$libs")
mkdir -p "$tmp/prefix/bin" "$tmp/prefix/bin/$rel"
cp "$extimg" "$tmp/prefix/bin/"
cp -RP "$libs"/*.so* "$libs/extimage" "$tmp/prefix/bin/$rel/"
rm "$tmp/prefix/bin/$rel/extimage_codec_jpeg.so"
copy="$tmp/prefix/bin/$(basename "$extimg")"
"$copy" info "$samples/landscape.jpg" "$samples/badge.png" >"$tmp/out" 2>"$tmp/err"
status=$?
[ $status -eq 1 ] || fail "a missing codec module should exit 1, got $status"
grep -q "landscape.jpg: the codec module for this format cannot be opened" "$tmp/err" ||
  fail "reason missing: $(cat "$tmp/err")"
grep -q "badge.png: 160 x 120" "$tmp/out" || fail "PNG no longer read: $(cat "$tmp/out")"
# A date read finds the Exif block through the format's codec: without it,
# it says so; the other formats' dates are still read.
TZ=UTC "$copy" date "$data/exif/original.jpg" >"$tmp/out" 2>"$tmp/err"
[ $? -eq 1 ] || fail "date without the JPEG module should exit 1"
grep -q "original.jpg: the codec module for this format cannot be opened" "$tmp/err" ||
  fail "date reason missing: $(cat "$tmp/err")"
# The label module is found in the libraries' folder "extimage".
"$copy" sheet "$samples/badge.png" -o "$tmp/sheet.png" --labels >"$tmp/out" 2>"$tmp/err" ||
  fail "labels in the copied prefix: $(cat "$tmp/err")"

# The JPEG module back, the Exif module gone.
cp "$libs/extimage_codec_jpeg.so" "$tmp/prefix/bin/$rel/"
rm "$tmp/prefix/bin/$rel/extimage_exif.so"
"$copy" date "$data/exif/original.jpg" >"$tmp/out" 2>"$tmp/err"
status=$?
[ $status -eq 1 ] || fail "a missing Exif module should exit 1, got $status"
grep -q "original.jpg: the Exif module, which reads photo dates, cannot be opened" "$tmp/err" ||
  fail "reason missing: $(cat "$tmp/err")"
echo "library_loading.sh: 1 passed, 0 failed"
