# shellcheck shell=bash
# The photos the contact-sheet comparisons lay out: ImageMagick's plasma
# fractal, which has the smooth gradients and fine detail of a photo, saved
# as JPEG at quality 90. Sourced by bench/compare_sheet*.sh.

# seed_photos DIR: eight 3000x2000 photos (6 MP) DIR/seed0.jpg ... seed7.jpg,
# made side by side.
seed_photos() {
  local i
  for i in 0 1 2 3 4 5 6 7; do
    convert -size 3000x2000 plasma:fractal -seed $((i + 11)) -quality 90 "$1/seed$i.jpg" &
  done
  wait
}

# copied_photos SEEDS DIR COUNT: DIR/p001.jpg ... as copies of the seeds in
# turn, so that every photo is a file of its own.
copied_photos() {
  local n
  mkdir -p "$2"
  for n in $(seq -w 1 "$3"); do cp "$1/seed$((10#$n % 8)).jpg" "$2/p$n.jpg"; done
}

# linked_photos FROM DIR COUNT: DIR/p00001.jpg ... as hard links of the
# photos of FROM in turn: a large folder that costs no disk and reads from
# the page cache like the folder it repeats.
linked_photos() {
  mkdir -p "$2"
  "$python" - "$1" "$2" "$3" <<'LINK'
import os, sys
source, folder, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
photos = sorted(name for name in os.listdir(source) if name.endswith(".jpg"))
digits = len(str(count))
for n in range(count):
    os.link(os.path.join(source, photos[n % len(photos)]),
            os.path.join(folder, "p%0*d.jpg" % (digits, n + 1)))
LINK
}
