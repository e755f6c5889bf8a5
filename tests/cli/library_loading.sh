#!/usr/bin/env bash
# How extimg's libraries and modules are found and mapped: never from the
# working folder or the environment; `--version` maps the C library alone;
# the libraries behind plug-in modules (libtiff's, libheif's, FFmpeg's,
# FreeType and fontconfig, the X library) only on their first use; and a
# program whose codec module is missing says so and does the rest.
set -u
extimg=$(realpath "$1")
data=$2
libs=$(realpath "$3")
samples=$(cd "$(dirname "$0")/../../samples" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Libraries that only plug-in modules link.
module_libraries='lib(tiff|heif|avformat|avcodec|avutil|swscale|swresample|freetype|fontconfig|xcb|X11)\.so'

# The libraries matching PATTERN that the dynamic loader maps while extimg
# runs with ARGS.
mapped() {
  local pattern=$1; shift
  LD_DEBUG=files LD_DEBUG_OUTPUT="$tmp/loader" "$extimg" "$@" >/dev/null 2>&1
  cat "$tmp"/loader.* | grep -oE "file=[^ ]*$pattern" | grep -oE "$pattern" | sort -u
  rm -f "$tmp"/loader.*
}

# Every file the loader tries is named from the root: no empty or relative
# search folder makes it look in the working folder.
tried=$(cd "$tmp" && LD_DEBUG=libs "$extimg" info "$samples/badge.png" 2>&1 >/dev/null | grep -oE 'trying file=[^ ]*')
[ -n "$tried" ] || fail "no loader trace"
relative=$(echo "$tried" | grep -v 'file=/')
[ -z "$relative" ] || fail "the loader searches the working folder: $(echo "$relative" | head -3)"

# --version and --help are the launcher's own: nothing but the C library,
# even with a display named.
# Sanitizer runtimes, and the C++ runtime they bring, come with the program
# in instrumented builds.
runtimes='^lib(c|asan|ubsan|tsan|stdc\+\+|m|gcc_s|pthread|dl|rt)\.so'
readelf -d "$extimg" | grep -qE 'NEEDED.*lib(asan|tsan)' || runtimes='^libc\.so'
for args in --version --help; do
  out=$(DISPLAY=:0 mapped 'lib[^ /]*\.so[.0-9]*' $args | grep -vE "$runtimes")
  [ -z "$out" ] || fail "$args maps more than the C library: $out"
done
out=$(mapped "$module_libraries" info "$samples/landscape.jpg" "$samples/badge.png")
[ -z "$out" ] || fail "info of a JPEG and a PNG maps libraries of plug-in modules: $out"
out=$(mapped "$module_libraries" date "$data/exif/original.jpg")
[ -z "$out" ] || fail "date of a JPEG maps libraries of plug-in modules: $out"
out=$(mapped "$module_libraries" info "$data/tiff/valid/rgb_lzw.tif")
[ "$out" = "libtiff.so" ] || fail "info of a TIFF should map libtiff alone, mapped: $out"

# libheif's own plug-in folder from the environment is never searched.
mkdir -p "$tmp/heif_plugins"
cp "$libs/extimage/extimg_labels.so" "$tmp/heif_plugins/libplanted.so"
out=$(LIBHEIF_PLUGIN_PATH="$tmp/heif_plugins" mapped 'planted' info "$data/heif/valid/quad.heic")
[ -z "$out" ] || fail "a HEIF plug-in was loaded from LIBHEIF_PLUGIN_PATH"
out=$(mapped "$module_libraries" info "$data/heif/valid/quad.heic")
echo "$out" | grep -qx libheif.so || fail "info of a HEIF file should map libheif, mapped: $out"

# The program and its libraries and modules copied as installed, first
# without the TIFF module, then without the commands module.
rel=$(realpath --relative-to="$(dirname "$extimg")" "$libs")
mkdir -p "$tmp/prefix/bin" "$tmp/prefix/bin/$rel"
cp "$extimg" "$tmp/prefix/bin/"
cp -RP "$libs"/*.so* "$libs/extimage" "$tmp/prefix/bin/$rel/"
rm "$tmp/prefix/bin/$rel/extimage/extimage_codec_tiff.so"
copy="$tmp/prefix/bin/$(basename "$extimg")"
"$copy" info "$data/tiff/valid/rgb_lzw.tif" "$samples/badge.png" >"$tmp/out" 2>"$tmp/err"
status=$?
[ $status -eq 1 ] || fail "a missing codec module should exit 1, got $status"
grep -q "rgb_lzw.tif: the codec module for this format cannot be opened" "$tmp/err" ||
  fail "reason missing: $(cat "$tmp/err")"
grep -q "badge.png: 160 x 120" "$tmp/out" || fail "PNG no longer read: $(cat "$tmp/out")"
TZ=UTC "$copy" date "$data/exif/original.jpg" >"$tmp/out" 2>"$tmp/err" ||
  fail "date in the copied prefix failed: $(cat "$tmp/err")"
grep -q "original.jpg: 2011-06-30 08:15:00" "$tmp/out" || fail "date: $(cat "$tmp/out")"
# A date read finds the Exif block through the format's codec: without the
# TIFF module, a TIFF's date says why it cannot be read.
TZ=UTC "$copy" date "$data/exif/photo.tif" >"$tmp/out" 2>"$tmp/err"
[ $? -eq 1 ] || fail "date without the TIFF module should exit 1"
grep -q "photo.tif: the codec module for this format cannot be opened" "$tmp/err" ||
  fail "date reason missing: $(cat "$tmp/err")"
# The label module is found in the module folder.
"$copy" sheet "$samples/badge.png" -o "$tmp/sheet.png" --labels >"$tmp/out" 2>"$tmp/err" ||
  fail "labels in the copied prefix: $(cat "$tmp/err")"

# Without its commands module, the program still tells its version, and a
# command says why it cannot run, though a copy of the module lies in the
# working folder, in a folder "extimage" there, and in LD_LIBRARY_PATH.
mkdir -p "$tmp/planted/extimage"
mv "$tmp/prefix/bin/$rel/extimage/extimg_commands.so" "$tmp/planted/"
cp "$tmp/planted/extimg_commands.so" "$tmp/planted/extimage/"
"$copy" --version | grep -q '^extimg ' || fail "--version needs the commands module"
(cd "$tmp/planted" && LD_LIBRARY_PATH="$tmp/planted" "$copy" info "$samples/badge.png") \
  >"$tmp/out" 2>"$tmp/err"
status=$?
[ $status -eq 1 ] || fail "a missing commands module should exit 1, got $status"
grep -q "the commands module cannot be opened" "$tmp/err" || fail "reason missing: $(cat "$tmp/err")"
# Started through a link from elsewhere, it finds the module from its own file.
mv "$tmp/planted/extimg_commands.so" "$tmp/prefix/bin/$rel/extimage/"
ln -s "$copy" "$tmp/planted/extimg"
"$tmp/planted/extimg" info "$samples/badge.png" >"$tmp/out" 2>"$tmp/err" ||
  fail "started through a link: $(cat "$tmp/err")"
echo "library_loading.sh: 1 passed, 0 failed"
