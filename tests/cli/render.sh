#!/usr/bin/env bash
# extimg render as a person runs it: 1:1 and scaled canvases, the three
# modes, transparent and background colours, and the exit codes of bad
# arguments and files.
# usage: bash render.sh PATH/TO/extimg TESTS_DATA_DIR
set -u
extimg=$1
data=$2
samples=$data/../../samples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

expect_exit() {
  local want=$1; shift
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" -eq "$want" ] || fail "exit $got, wanted $want: $* ($(cat "$work/err"))"
}

# The pixel rows of a 24-bit BMP as one line of hex bytes (54-byte header).
pixels() { tail -c +55 "$1" | od -An -tx1 -v | tr -d ' \n'; }

# 1:1 the canvas holds the picture's own pixels.
checker=$samples/checker.bmp
expect_exit 0 "$extimg" render "$checker" "$work/same.bmp" --size 96x64
[ "$(pixels "$work/same.bmp")" = "$(pixels "$checker")" ] || fail "1:1 render changed pixels"

# Scaled: the canvas has the size asked for, in every mode, and the modes
# paint differently.
for mode in fast resample bicubic; do
  expect_exit 0 "$extimg" render "$checker" "$work/$mode.bmp" --size 41x29 --mode "$mode"
  "$extimg" info "$work/$mode.bmp" | grep -q "41 x 29, 24 bits per pixel, BMP" ||
    fail "$mode render: $("$extimg" info "$work/$mode.bmp")"
done
cmp -s "$work/fast.bmp" "$work/resample.bmp" && fail "fast and resample renders are the same"
cmp -s "$work/resample.bmp" "$work/bicubic.bmp" && fail "resample and bicubic renders are the same"

# The transparent colour shows the background.
expect_exit 0 "$extimg" render "$checker" "$work/keyed.bmp" --size 96x64 \
  --transparent 999999 --background 00ff00
keyed=$(pixels "$work/keyed.bmp")
case $keyed in *999999*) fail "the transparent colour was painted" ;; esac
case $keyed in *00ff00*) ;; *) fail "no background shows through" ;; esac

# Wrong usage and bad files.
expect_exit 0 "$extimg" render --help
expect_exit 2 "$extimg" render "$checker" "$work/x.bmp"
expect_exit 2 "$extimg" render "$checker" "$work/x.bmp" --size 0x5
expect_exit 2 "$extimg" render "$checker" "$work/x.bmp" --size 70000x1
expect_exit 2 "$extimg" render "$checker" "$work/x.bmp" --size 10x10x
expect_exit 2 "$extimg" render "$checker" "$work/x.bmp" --size 10x10 --mode blur
expect_exit 2 "$extimg" render "$checker" "$work/x.bmp" --size 10x10 --transparent 12345g
expect_exit 2 "$extimg" render "$checker" "$work/x.bmp" --size 10x10 --stretch
expect_exit 2 "$extimg" render "$checker" "$work/x.bmp" --size
expect_exit 1 "$extimg" render "$work/missing.png" "$work/x.bmp" --size 10x10
grep -q "missing.png" "$work/err" || fail "no message for a missing file"
expect_exit 1 "$extimg" render "$checker" "$work/no/such/folder/x.bmp" --size 10x10
[ -e "$work/x.bmp" ] && fail "a failed render left a file"

if [ "$failures" -ne 0 ]; then
  echo "render: $failures failed" >&2
  exit 1
fi
echo "render: all passed"
