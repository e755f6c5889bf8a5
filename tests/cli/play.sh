#!/usr/bin/env bash
# extimg play as a person runs it: an animated GIF that Pillow wrote, played
# as one file per painted step (checked with Pillow) and into a window on an
# X server of the test's own when Xvfb is installed; and the exit codes of
# bad files and wrong usage.
# usage: bash play.sh PATH/TO/extimg TESTS_DATA_DIR
set -u
extimg=$1
data=$2
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
work=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb"; rm -rf "$work"' EXIT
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

"$python" -c "import PIL" 2>/dev/null || { echo "FAIL: Pillow is missing: run scripts/setup" >&2; exit 1; }
"$python" "$here/../support/make_animated_gif.py" "$work/anim.gif" ||
  { echo "FAIL: Pillow wrote no GIF" >&2; exit 1; }

# pixels FILE X,Y...: the colours at those points as RRGGBB, one a line.
pixels() {
  local file=$1; shift
  "$python" - "$file" "$@" <<'PY'
import sys
from PIL import Image
image = Image.open(sys.argv[1]).convert("RGB")
print(image.size[0], image.size[1])
for point in sys.argv[2:]:
    x, y = map(int, point.split(","))
    print("%02X%02X%02X" % image.getpixel((x, y)))
PY
}

# Every painted step as a file: the clear, then each frame over what the
# one before left; the blue square goes back to the background.
mkdir "$work/steps"
expect_exit 0 "$extimg" play "$work/anim.gif" --frames "$work/steps"
grep -q "step-003.png  frame 2  delay 80 ms" "$work/out" || fail "step list: $(cat "$work/out")"
[ "$(ls "$work/steps" | wc -l)" -eq 4 ] || fail "steps written: $(ls "$work/steps")"
want=("40 30 000000 000000 000000" "40 30 FF0000 FF0000 FF0000" "40 30 FF0000 0000FF FF0000"
      "40 30 00FF00 000000 FF0000")
for i in 1 2 3 4; do
  got=$(pixels "$work/steps/step-00$i.png" 2,2 15,15 35,25 | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "${want[$((i - 1))]}" ] || fail "step $i shows $got, wanted ${want[$((i - 1))]}"
done

# From a pipe: the information read and the frame list read it once.
mkdir "$work/piped"
cat "$work/anim.gif" | "$extimg" play /dev/stdin --frames "$work/piped" >"$work/out" 2>&1 ||
  fail "play from a pipe: $(cat "$work/out")"
[ "$(ls "$work/piped" | wc -l)" -eq 4 ] || fail "steps from a pipe: $(ls "$work/piped")"
cmp -s "$work/steps/step-003.png" "$work/piped/step-003.png" || fail "a piped step differs"

# A larger window: the picture fitted into it, proportions kept.
mkdir "$work/wide"
expect_exit 0 "$extimg" play "$work/anim.gif" --size 80x30 --frames "$work/wide"
got=$(pixels "$work/wide/step-002.png" 19,10 20,10 59,10 60,10 | tr '\n' ' ' | sed 's/ $//')
[ "$got" = "80 30 000000 FF0000 FF0000 000000" ] || fail "fitted step shows $got"

# Into a window: it returns once the three delays are over.
# play_window ENVIRONMENT...: plays with those settings (env's arguments).
play_window() {
  local start end
  start=$(date +%s%N)
  expect_exit 0 env "$@" "$extimg" play "$work/anim.gif"
  end=$(date +%s%N)
  [ $(((end - start) / 1000000)) -ge 235 ] || fail "played in $(((end - start) / 1000000)) ms"
}
play_window -u DISPLAY
grep -q "no display" "$work/err" || fail "no note without a display: $(cat "$work/err")"
if command -v Xvfb >/dev/null; then
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 320x240x24 -nolisten tcp 2>/dev/null &
  xvfb=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  play_window DISPLAY=":$(cat "$work/display")"
  [ ! -s "$work/err" ] || fail "with a display: $(cat "$work/err")"
fi

# Files that cannot be played, and wrong usage.
printf 'GIF89a\x02\x00\x02\x00\x00\x00\x00;' >"$work/none.gif"
expect_exit 1 "$extimg" play "$work/none.gif" --frames "$work/steps"
grep -q "none.gif:" "$work/err" || fail "no reason for none.gif: $(cat "$work/err")"
# A canvas of 16383 x 16383 in 92 bytes: its frame list is refused before
# it is allocated, with the memory budget named.
expect_exit 1 "$extimg" play "$data/webp/malformed/huge_canvas.webp" --frames "$work/steps"
grep -q "huge_canvas.webp: .*over the 1 GiB memory budget" "$work/err" ||
  fail "no budget named for huge_canvas.webp: $(cat "$work/err")"
expect_exit 1 "$extimg" play "$work/missing.gif"
expect_exit 1 "$extimg" play "$data/wbmp/valid/white_1x1.wbmp"
expect_exit 2 "$extimg" play "$work/anim.gif" --size 0x10
expect_exit 2 "$extimg" play "$work/anim.gif" --size 20000x10
expect_exit 2 "$extimg" play
expect_exit 0 "$extimg" play --help

[ $failures -eq 0 ] || exit 1
echo "play.sh: 1 passed, 0 failed"
