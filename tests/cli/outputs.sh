#!/usr/bin/env bash
# Outputs that are not regular files, and "-": a FIFO and a device node given
# as OUT are written into and stay what they were, standard input and output
# stand in for IN and OUT, and poster writes OUT alone.
# usage: bash outputs.sh PATH/TO/extimg TESTS_DATA_DIR
set -u
extimg=$1
data=$2
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

python=/usr/bin/python3
"$python" -c "import PIL" 2>/dev/null || fail "Pillow is missing: run scripts/setup"

# A picture no turn or flip leaves as it was, and what Pillow makes of it.
"$python" - "$tmp" <<'EOF' || fail "Pillow cannot make the pictures"
import sys
from PIL import Image
folder = sys.argv[1]
picture = Image.new("RGB", (40, 30))
picture.putdata([(x * 6, y * 8, (x * y) % 256) for y in range(30) for x in range(40)])
picture.save(f"{folder}/in.png")
picture.transpose(Image.Transpose.FLIP_TOP_BOTTOM).save(f"{folder}/want_flip.png")
picture.transpose(Image.Transpose.ROTATE_270).save(f"{folder}/want_rotate.png")
EOF
in=$tmp/in.png
readback() { "$python" "$here/readback.py" "$@" || fail "read back: $*"; }

# ---- a FIFO as OUT: written for a reader, never replaced ----
mkfifo "$tmp/fifo"
for command in "convert" "thumb --size 40x40"; do
  timeout 30 cat "$tmp/fifo" >"$tmp/from_fifo.png" &
  reader=$!
  # shellcheck disable=SC2086
  $extimg $command "$in" "$tmp/fifo" --format png >/dev/null 2>"$tmp/err" ||
    fail "$command into a FIFO: $(cat "$tmp/err")"
  wait "$reader" || fail "$command: the FIFO's reader got no end"
  [ -p "$tmp/fifo" ] || fail "$command replaced the FIFO"
  readback "$in,$tmp/from_fifo.png,png,24,0"
done
# The WBMP encoder writes through the same writer.
timeout 30 cat "$tmp/fifo" >"$tmp/from_fifo.wbmp" &
reader=$!
"$extimg" wbmp --copy "$here/../../samples/checker.wbmp" "$tmp/fifo" >/dev/null 2>"$tmp/err" ||
  fail "wbmp into a FIFO: $(cat "$tmp/err")"
wait "$reader" || fail "wbmp: the FIFO's reader got no end"
[ -p "$tmp/fifo" ] || fail "wbmp replaced the FIFO"
cmp -s "$tmp/from_fifo.wbmp" "$here/../../samples/checker.wbmp" || fail "wbmp through a FIFO"

# ---- a device node as OUT: written, and still the device ----
if [ "$(id -u)" -eq 0 ]; then
  mkdir "$tmp/dev"
  mknod "$tmp/dev/null" c 1 3 || fail "mknod"
  "$extimg" convert "$in" "$tmp/dev/null" --format png 2>"$tmp/err" ||
    fail "convert into a device: $(cat "$tmp/err")"
  ln -s null "$tmp/dev/link"
  "$extimg" thumb "$in" "$tmp/dev/link" --size 8x8 --format bmp >/dev/null 2>"$tmp/err" ||
    fail "thumb into a link to a device: $(cat "$tmp/err")"
  [ -c "$tmp/dev/null" ] || fail "the device node was replaced"
  [ "$(ls -A "$tmp/dev")" = "$(printf 'link\nnull')" ] || fail "beside the device: $(ls -A "$tmp/dev")"
else
  echo "outputs.sh: not the superuser, no device node made; /dev/null only" >&2
fi
# The device of the system, once the node above has shown it is safe.
"$extimg" convert "$in" /dev/null --format png 2>"$tmp/err" || fail "/dev/null: $(cat "$tmp/err")"
[ -c /dev/null ] || fail "/dev/null is no longer a device"

# ---- a socket as OUT: refused ----
"$python" -c "import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])" "$tmp/socket"
"$extimg" convert "$in" "$tmp/socket" --format png 2>"$tmp/err"
[ $? -eq 1 ] || fail "a socket as OUT"
grep -q "socket: is a socket" "$tmp/err" || fail "socket message: $(cat "$tmp/err")"
[ -S "$tmp/socket" ] || fail "the socket was replaced"

# ---- "-": standard input and output ----
piped() {  # NAME COMMAND...: IN from a pipe, OUT to standard output
  local name=$1; shift
  cat "$in" | "$extimg" "$@" --format png >"$tmp/$name.png" 2>"$tmp/err" ||
    fail "$*: $(cat "$tmp/err")"
}
piped convert convert - -
piped flip flip - - --vertical
piped rotate rotate - - 90
piped resize resize - - --size 20x15
piped adjust adjust - - --contrast 10
piped thumb thumb - - --size 20x20
readback "$in,$tmp/convert.png,png,24,0" "$tmp/want_flip.png,$tmp/flip.png,png,24,0" \
  "$tmp/want_rotate.png,$tmp/rotate.png,png,24,0"
"$python" - "$tmp" <<'EOF' || fail "the resized pictures"
import sys
from PIL import Image
folder = sys.argv[1]
for name, size in (("resize", (20, 15)), ("adjust", (40, 30)), ("thumb", (20, 15))):
    got = Image.open(f"{folder}/{name}.png").size
    assert got == size, f"{name}: {got}, want {size}"
EOF
grep -q "^-: 20 x 15$" "$tmp/err" || fail "thumb's size goes to standard error: $(cat "$tmp/err")"

# Standard input redirected from a file, and info on both kinds.
"$extimg" convert - "$tmp/redirected.png" <"$in" 2>"$tmp/err" || fail "redirected: $(cat "$tmp/err")"
readback "$in,$tmp/redirected.png,png,24,0"
[ "$(cat "$in" | "$extimg" info -)" = "-: 40 x 30, 24 bits per pixel, PNG (format 75), 1 frame" ] ||
  fail "info of a pipe: $(cat "$in" | "$extimg" info -)"
"$extimg" info --decode - <"$in" | grep -q "^-: 40 x 30" || fail "info of a redirected file"

# Standard output without --format says what is missing, and writes nothing.
for command in "convert" "flip --vertical" "thumb --size 9x9"; do
  # shellcheck disable=SC2086
  "$extimg" $command "$in" - >"$tmp/none" 2>"$tmp/err"
  [ $? -eq 2 ] || fail "$command to - without --format"
  grep -q "give --format" "$tmp/err" || fail "$command: $(cat "$tmp/err")"
  [ -s "$tmp/none" ] && fail "$command wrote to standard output"
done

# ---- poster: OUT alone ----
mkdir "$tmp/poster"
XDG_DATA_HOME=$tmp/appdata "$extimg" poster "$data/movie/quadrants.mkv" "$tmp/poster/frame.png" \
  >"$tmp/out" 2>"$tmp/err" || fail "poster: $(cat "$tmp/err")"
[ "$(ls -A "$tmp/poster")" = "frame.png" ] || fail "poster wrote $(ls -A "$tmp/poster")"
[ -e "$tmp/appdata" ] && fail "poster with OUT made the temporary folder"
"$python" -c "import sys; from PIL import Image; i = Image.open(sys.argv[1]); \
assert (i.format, i.size) == ('PNG', (64, 48)), (i.format, i.size)" "$tmp/poster/frame.png" ||
  fail "the poster is no 64 x 48 PNG"

# A full disk and a file-size limit: the save says why, the process is not
# killed, and nothing is left beside the target.
"$extimg" convert "$here/../../samples/landscape.jpg" /dev/full --format bmp 2>"$tmp/err" &&
  fail "a write to a full device succeeded"
grep -q "/dev/full: the file cannot be written: No space left on device" "$tmp/err" ||
  fail "full device reason: $(cat "$tmp/err")"
mkdir "$tmp/limited"
(ulimit -f 10; "$extimg" convert "$here/../../samples/landscape.jpg" "$tmp/limited/big.bmp") 2>"$tmp/err"
status=$?
[ $status -eq 1 ] || fail "a save over the file-size limit should exit 1, got $status"
grep -q "big.bmp: the file cannot be written: File too large" "$tmp/err" ||
  fail "size limit reason: $(cat "$tmp/err")"
[ -z "$(ls -A "$tmp/limited")" ] || fail "left behind: $(ls -A "$tmp/limited")"

echo "outputs.sh: 1 passed, 0 failed"
