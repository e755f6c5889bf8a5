#!/usr/bin/env bash
# extimg info on real files: the facts, the JSON form, and the errors.
set -u
extimg=$1
data=$2
samples=$(cd "$(dirname "$0")/../../samples" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

out=$("$extimg" info "$samples/landscape.jpg") || fail "info on a JPEG failed"
[[ $out == *"320 x 200, 24 bits per pixel, JPEG (format 10), 1 frame"* ]] || fail "JPEG facts: $out"

out=$("$extimg" info "$samples/traffic.gif") || fail "info on a GIF failed"
[[ $out == *"64 x 64"*"GIF (format 2), 3 frames"* ]] || fail "GIF facts: $out"

out=$("$extimg" info "$samples/badge.png") || fail "info on a PNG failed"
[[ $out == *"PNG (format 75)"*"alpha"* ]] || fail "PNG facts: $out"

out=$("$extimg" info --json "$samples/checker.bmp") || fail "json failed"
[[ $out == *'"width": 96, "height": 64, "bitsPerPixel": 24, "format": "BMP", "formatCode": 6'* ]] || fail "json: $out"
# Any name makes well-formed JSON: quotes, backslashes, a tab.
odd=$tmp/$'say "hi"\\\tthere.bmp'
cp "$samples/checker.bmp" "$odd"
"$extimg" info --json "$odd" | /usr/bin/python3 -c '
import json, sys
assert json.load(sys.stdin)[0]["file"] == sys.argv[1], "the name read back"' "$odd" ||
  fail "info --json of an awkward name is no JSON naming it"

out=$("$extimg" info --decode "$samples/plasma.webp" "$samples/tiles.tif") || fail "decode failed"
[[ $out == *"WebP (format 130)"* && $out == *"TIFF (format 3)"* ]] || fail "webp/tiff: $out"

printf 'hello' > "$tmp/notes.txt"
"$extimg" info "$tmp/notes.txt" "$samples/checker.bmp" >"$tmp/out" 2>"$tmp/err"
status=$?
[ $status -eq 1 ] || fail "an unreadable file should exit 1, got $status"
grep -q "notes.txt: not a format" "$tmp/err" || fail "reason missing: $(cat "$tmp/err")"
grep -q "checker.bmp: 96 x 64" "$tmp/out" || fail "the readable file is still reported"

# WBMP headers the decoder refuses are refused by info too; a picture over the
# size limits is described, and its load refused for its size.
printf '\0\0\x8f\xff\xff\xff\x7f\x05' > "$tmp/wraps.wbmp"
printf '\0\x80\x0a\x05' > "$tmp/extension.wbmp"
for name in wraps extension; do
  "$extimg" info "$tmp/$name.wbmp" >"$tmp/out" 2>/dev/null; status=$?
  [ $status -eq 1 ] || fail "info on $name.wbmp should exit 1, got $status: $(cat "$tmp/out")"
done
printf '\0\0\x83\xff\x7f\x83\xff\x7f' > "$tmp/huge.wbmp"
out=$("$extimg" info "$tmp/huge.wbmp") || fail "info on a huge WBMP header failed"
[[ $out == *"65535 x 65535, 1 bit per pixel, WBMP"* ]] || fail "huge WBMP facts: $out"
"$extimg" info --decode "$tmp/huge.wbmp" 2>"$tmp/err"; [ $? -eq 1 ] || fail "huge WBMP decode"
grep -q "huge.wbmp: .*larger than the toolkit allows" "$tmp/err" || fail "size reason: $(cat "$tmp/err")"
"$extimg" info "$data/png/malformed/bad_crc_header.png" 2>"$tmp/err"; [ $? -eq 1 ] || fail "damaged file"
grep -q "bad_crc_header.png: the file is damaged" "$tmp/err" || fail "damaged: $(cat "$tmp/err")"
"$extimg" info --decode "$data/png/malformed/bad_zlib_stream.png" 2>"$tmp/err"
grep -q "bad_zlib_stream.png: the file is damaged" "$tmp/err" || fail "damaged data: $(cat "$tmp/err")"

"$extimg" info "$tmp/missing.png" 2>"$tmp/err"; [ $? -eq 1 ] || fail "missing file"
[ "$(wc -l < "$tmp/err")" -eq 1 ] || fail "one line per failure"

# Pipes and FIFOs given as paths: each is read once, by all the readers of
# its path in turn (the information read, the load, the WBMP header).
out=$(cat "$samples/badge.png" | timeout 20 "$extimg" info --decode /dev/stdin) || fail "piped PNG"
[[ $out == *"PNG (format 75)"*"alpha"* ]] || fail "piped PNG facts: $out"
mkfifo "$tmp/sign.wbmp" "$tmp/anim"
for decode in "" --decode; do
  cat "$samples/logo.wbmp" >"$tmp/sign.wbmp" &
  out=$(timeout 20 "$extimg" info $decode "$tmp/sign.wbmp") || fail "WBMP FIFO $decode"
  [[ $out == *"128 x 48, 1 bit per pixel, WBMP"* ]] || fail "WBMP FIFO $decode facts: $out"
  wait
done
cat "$samples/traffic.gif" >"$tmp/anim" &
out=$(timeout 20 "$extimg" info "$tmp/anim") || fail "GIF FIFO"
[[ $out == *"GIF (format 2), 3 frames"* ]] || fail "GIF FIFO facts: $out"
wait

# An endless device is refused after its first bytes.
timeout 20 "$extimg" info /dev/zero 2>"$tmp/err"; status=$?
[ $status -eq 1 ] || fail "/dev/zero should exit 1, got $status"
grep -q "/dev/zero: not a format" "$tmp/err" || fail "/dev/zero reason: $(cat "$tmp/err")"

# '--' ends the options.
cp "$samples/checker.bmp" "$tmp/--json"
cp "$samples/checker.bmp" "$tmp/-x.bmp"
out=$(cd "$tmp" && "$extimg" info -- --json -x.bmp) || fail "files after --"
[[ $out == *"--json: 96 x 64"*"-x.bmp: 96 x 64"* ]] || fail "files after --: $out"

"$extimg" frobnicate 2>"$tmp/err"; [ $? -eq 2 ] || fail "unknown command should exit 2"
grep -q "usage:" "$tmp/err" || fail "usage message on stderr"
"$extimg" --help | grep -q "info" || fail "--help lists commands"
"$extimg" --version | grep -q "^extimg " || fail "--version"
echo "info.sh: 1 passed, 0 failed"
