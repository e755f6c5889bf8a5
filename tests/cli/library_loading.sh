#!/usr/bin/env bash
# How extimg's libraries are found and mapped: never from the working folder,
# codec libraries on the first use of their format only, the X library never
# at start-up, and a program whose codec module is missing says so and reads
# the other formats.
set -u
extimg=$(realpath "$1")
data=$2
libs=$(realpath "$3")
samples=$(cd "$(dirname "$0")/../../samples" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
codec_libraries='lib(jpeg|spng|png16|gif|tiff|webp|webpdemux|webpmux)\.so'

# The codec libraries the dynamic loader maps while extimg runs with ARGS.
mapped_codecs() {
  LD_DEBUG=files LD_DEBUG_OUTPUT="$tmp/loader" "$extimg" "$@" >/dev/null 2>&1
  cat "$tmp"/loader.* | grep -oE "file=[^ ]*$codec_libraries" | grep -oE "$codec_libraries" | sort -u
  rm -f "$tmp"/loader.*
}

# Every file the loader tries is named from the root: no empty or relative
# search folder makes it look in the working folder.
tried=$(cd "$tmp" && LD_DEBUG=libs "$extimg" --version 2>&1 >/dev/null | grep -oE 'trying file=[^ ]*')
[ -n "$tried" ] || fail "no loader trace"
relative=$(echo "$tried" | grep -v 'file=/')
[ -z "$relative" ] || fail "the loader searches the working folder: $(echo "$relative" | head -3)"

out=$(mapped_codecs --version)
[ -z "$out" ] || fail "--version maps codec libraries: $out"
# Nor does it map the X client library, even with a display named: that
# comes with the first window.
out=$(DISPLAY=:0 LD_DEBUG=files "$extimg" --version 2>&1 >/dev/null | grep -oE 'file=[^ ]*lib(xcb|X11)[^ ]*' | sort -u)
[ -z "$out" ] || fail "--version maps the X library: $out"
out=$(mapped_codecs info "$samples/landscape.jpg")
[ "$out" = "libjpeg.so" ] || fail "info of a JPEG should map libjpeg alone, mapped: $out"

# The program and its libraries copied as installed, without the JPEG module.
rel=$(realpath --relative-to="$(dirname "$extimg")" "$libs")
mkdir -p "$tmp/prefix/bin" "$tmp/prefix/bin/$rel"
cp "$extimg" "$tmp/prefix/bin/"
cp -P "$libs"/*.so* "$tmp/prefix/bin/$rel/"
rm "$tmp/prefix/bin/$rel/extimage_codec_jpeg.so"
copy="$tmp/prefix/bin/$(basename "$extimg")"
"$copy" info "$samples/landscape.jpg" "$samples/badge.png" >"$tmp/out" 2>"$tmp/err"
status=$?
[ $status -eq 1 ] || fail "a missing codec module should exit 1, got $status"
grep -q "landscape.jpg: the codec module for this format cannot be opened" "$tmp/err" ||
  fail "reason missing: $(cat "$tmp/err")"
grep -q "badge.png: 160 x 120" "$tmp/out" || fail "PNG no longer read: $(cat "$tmp/out")"
echo "library_loading.sh: 1 passed, 0 failed"
