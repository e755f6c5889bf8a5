#!/usr/bin/env bash
# extimg info on HEIC and AVIF photos: the facts as shown (turned, with
# alpha), the decode, the errors, and libheif mapped for these files alone.
set -u
extimg=$1
data=$2
samples=$(cd "$(dirname "$0")/../../samples" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
heif=$data/heif

out=$("$extimg" info "$heif/valid/rotated.heic") || fail "info on a HEIC failed"
[[ $out == *"48 x 64, 24 bits per pixel, HEIF (format 150), 1 frame" ]] || fail "HEIC facts: $out"

out=$("$extimg" info --decode --json "$heif/valid/alpha.avif") || fail "decode of an AVIF failed"
[[ $out == *'"width": 64, "height": 48, "bitsPerPixel": 32, "format": "HEIF", "formatCode": 150, "frames": 1, "alpha": true'* ]] ||
  fail "AVIF facts: $out"

"$extimg" info --decode "$heif/malformed/cut_in_data.heic" "$heif/malformed/huge_sides.avif" \
  "$heif/valid/quad.heic" >"$tmp/out" 2>"$tmp/err"
[ $? -eq 1 ] || fail "unreadable photos should exit 1"
grep -q "cut_in_data.heic: the file ends before its picture is complete" "$tmp/err" ||
  fail "truncated: $(cat "$tmp/err")"
grep -q "huge_sides.avif: out of memory, or the picture is larger" "$tmp/err" ||
  fail "too large: $(cat "$tmp/err")"
grep -q "quad.heic: 64 x 48" "$tmp/out" || fail "the readable photo is still reported"

# A stored thumbnail that cannot be decoded leaves the photo itself, which
# a thumbnail is then made from.
out=$("$extimg" thumb "$heif/malformed/damaged_thumbnail.heic" "$tmp/thumb.png" --size 64x48) ||
  fail "thumb of a photo whose stored thumbnail is damaged failed"
[[ $out == *"64 x 48"* ]] || fail "thumb of a photo whose stored thumbnail is damaged: $out"

# The HEIF module, and libheif with it, is mapped for HEIF files only.
mapped() {
  LD_DEBUG=files LD_DEBUG_OUTPUT="$tmp/loader" "$extimg" "$@" >/dev/null 2>&1
  cat "$tmp"/loader.* | grep -oE 'file=[^ ]*libheif\.so' | sort -u
  rm -f "$tmp"/loader.*
}
[ -z "$(mapped info "$samples/landscape.jpg")" ] || fail "info of a JPEG maps libheif"
[ -n "$(mapped info "$heif/valid/quad.avif")" ] || fail "info of an AVIF does not map libheif"
echo "heif.sh: 1 passed, 0 failed"
