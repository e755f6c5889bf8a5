#!/usr/bin/env bash
# extimg convert keeps what the file holds, by default: alpha and 16-bit
# samples (or the nearest the format holds), a palette picture's colours,
# the Exif block, every frame where the format holds frames (else the first,
# with a note), and JPEG at quality 90; thumb and sheet take the same
# quality. Read back with Pillow and exiftool.
set -u
extimg=$1
here=$(cd "$(dirname "$0")" && pwd)
samples=$(cd "$here/../../samples" && pwd)
data=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python=/usr/bin/python3
"$python" -c "import PIL" 2>/dev/null || fail "Pillow is missing: run scripts/setup"
command -v exiftool >/dev/null || fail "exiftool is missing: run scripts/setup"
convert_ok() { "$extimg" convert "$@" 2>"$tmp/err" || fail "convert $*: $(cat "$tmp/err")"; }

# Sources: alpha, 16-bit colour and gray, a two-colour palette, a photo with
# Exif, an animation of three frames.
badge=$samples/badge.png
tiles48=$samples/tiles.tif
gray16=$data/tiff/valid/gray16_zip.tif
traffic=$samples/traffic.gif
"$python" - "$tmp" <<'PY' || fail "Pillow cannot make the sources"
import sys
from PIL import Image
tmp = sys.argv[1]
im = Image.new("P", (40, 30), 0)
im.putpalette([255, 0, 0, 0, 0, 255] + [0] * 762)
im.paste(1, (0, 0, 20, 30))  # left half blue, right half red
im.save(tmp + "/palette.png")
# An animation of see-through frames without delays, each cleared after it
# is shown.
frames = []
for i in range(4):
    frame = Image.new("RGBA", (30, 20), (0, 0, 0, 0))
    frame.paste((255, 40 * i, 0, 255), (i * 5, 2, i * 5 + 9, 16))
    frames.append(frame)
frames[0].save(tmp + "/clear.gif", save_all=True, append_images=frames[1:], duration=0,
               disposal=2, loop=0)
PY
exiftool -q -q -DateTimeOriginal="2021:05:06 07:08:09" -Model="KeepCam 7" \
  -o "$tmp/photo.jpg" "$samples/dunes.jpg" || fail "exiftool cannot make the photo"

for out in a.png a.webp a.tif a.jpg; do convert_ok "$badge" "$tmp/$out"; done
for out in t.png t.tif t.jpg; do convert_ok "$tiles48" "$tmp/$out"; done
convert_ok "$badge" "$tmp/a64.png" --depth 64  # 16-bit samples with alpha
for out in a64.tif a64.webp; do convert_ok "$tmp/a64.png" "$tmp/$out"; done
for out in g.png g.jpg; do convert_ok "$gray16" "$tmp/$out"; done
for out in p.jpg p.png p.gif p.webp; do convert_ok "$tmp/palette.png" "$tmp/$out"; done
"$extimg" thumb "$tmp/palette.png" "$tmp/pthumb.jpg" --size 20x20 >/dev/null || fail "thumb"
for out in e.jpg e.png e.webp e.tif; do convert_ok "$tmp/photo.jpg" "$tmp/$out"; done
convert_ok "$tmp/e.png" "$tmp/e2.jpg"  # from the PNG's eXIf chunk back to APP1
convert_ok "$tmp/e.tif" "$tmp/e3.webp"  # from the TIFF's own tags and Exif directory
for out in f.gif f.webp f.tif; do convert_ok "$traffic" "$tmp/$out"; done
convert_ok "$tmp/f.webp" "$tmp/f2.gif"
convert_ok "$tmp/f.tif" "$tmp/f3.webp"  # TIFF pages into an animation
# The pages show each frame as a player does; the animations must show the same.
for out in c.tif c.gif; do convert_ok "$tmp/clear.gif" "$tmp/$out"; done
convert_ok "$tmp/clear.gif" "$tmp/c.webp" --quality 100  # lossless

# Each row: FILE, what Pillow must find (mode / PNG bit depth and colour
# type / TIFF bits per sample), the source it must match, and the largest
# mean difference per channel of the RGBA pixels of every frame.
"$python" - "$tmp" "$badge" "$tiles48" "$gray16" "$traffic" <<'PY' || fail "Pillow reads otherwise"
import sys
from PIL import Image, ImageChops, ImageStat
tmp, badge, tiles48, gray16, traffic = sys.argv[1:]
P = tmp + "/palette.png"
cases = [  # file, check, expected, reference, tolerance
    ("a.png", "mode", "RGBA", badge, 0),
    ("a.webp", "mode", "RGBA", badge, 4),
    ("a.tif", "mode", "RGBA", badge, 0),
    ("a.jpg", "mode", "RGB", None, 0),         # JPEG holds no alpha: 24 bits
    ("a64.tif", "tiff", (16, 16, 16, 16), badge, 0),
    ("a64.webp", "mode", "RGBA", badge, 4),    # 8 bits with alpha, not 24
    ("t.png", "png", (16, 2), tiles48, 0),     # 16 bits per channel kept
    ("t.tif", "tiff", (16, 16, 16), tiles48, 0),
    ("t.jpg", "mode", "RGB", tiles48, 3),
    ("g.png", "png", (16, 0), gray16, 0),
    ("g.jpg", "mode", "L", None, 0),           # gray stays gray at 8 bits
    ("p.jpg", "mode", "RGB", P, 8),            # a palette picture in colour (gray: 100)
    ("pthumb.jpg", "mode", "RGB", None, 0),
    ("p.png", "mode", "P", P, 0),
    ("p.gif", "mode", "P", P, 0),
    ("p.webp", "mode", "RGB", P, 8),
    ("f.gif", "frames", 3, traffic, 0),
    ("f.webp", "frames", 3, traffic, 3),
    ("f2.gif", "frames", 3, traffic, 3),
    ("f.tif", "frames", 3, traffic, 0),
    ("f3.webp", "frames", 3, traffic, 3),
    ("c.tif", "frames", 4, None, 0),
    ("c.gif", "frames", 4, tmp + "/c.tif", 0),
    ("c.webp", "frames", 4, tmp + "/c.tif", 0),
]
def frames(path):
    im = Image.open(path)
    out = []
    for i in range(getattr(im, "n_frames", 1)):
        im.seek(i)
        out.append((im.convert("RGBA"), im.info.get("duration")))
    return out
def difference(a, b):
    return max(ImageStat.Stat(ImageChops.difference(a, b)).mean)
bad = []
for name, check, want, reference, tolerance in cases:
    path = tmp + "/" + name
    im = Image.open(path)
    data = open(path, "rb").read()
    have = {"mode": lambda: im.mode,
            "png": lambda: (data[24], data[25]),
            "tiff": lambda: tuple(im.tag_v2[258]),
            "frames": lambda: getattr(im, "n_frames", 1)}[check]()
    if have != want:
        bad.append(f"{name}: {check} {have}, not {want}")
        continue
    if reference is None:
        continue
    got, ref = frames(path), frames(reference)
    if check == "frames" and name.endswith("gif") and reference.endswith("gif") and \
            [d for _, d in got] != [d for _, d in ref]:
        bad.append(f"{name}: delays {[d for _, d in got]}, not {[d for _, d in ref]}")
    for i, ((a, _), (b, _)) in enumerate(zip(got, ref)):
        if a.size != b.size or difference(a, b) > tolerance:
            bad.append(f"{name}: frame {i} differs by {difference(a, b) if a.size == b.size else a.size}")
# Alpha into a format without it is laid over white, as a page shows it,
# not dropped (which shows the colours under clear pixels).
source = Image.open(badge).convert("RGBA")
flat = Image.alpha_composite(Image.new("RGBA", source.size, (255, 255, 255, 255)), source)
if difference(Image.open(tmp + "/a.jpg").convert("RGB"), flat.convert("RGB")) > 4:
    bad.append("a.jpg: not the picture laid over white")
if bad:
    sys.exit("\n".join(bad))
PY

# The Exif block, read by exiftool and by extimg's own date reader.
for out in e.jpg e.png e.webp e.tif e2.jpg e3.webp; do
  tags=$(exiftool -s -s -s -DateTimeOriginal -Model "$tmp/$out" | tr '\n' '|')
  [[ $tags == "2021:05:06 07:08:09|KeepCam 7|" ]] || fail "$out: Exif $tags"
done
[[ $("$extimg" date "$tmp/e2.jpg") == *"2021-05-06 07:08:09" ]] || fail "date of e2.jpg"

# Frames a format of one picture cannot hold are named, the first written.
"$extimg" convert "$traffic" "$tmp/one.png" 2>"$tmp/err" || fail "convert to PNG: $(cat "$tmp/err")"
grep -q "traffic.gif: 2 frames left out: PNG holds one picture" "$tmp/err" ||
  fail "no note of the frames left out: $(cat "$tmp/err")"
"$extimg" convert "$traffic" "$tmp/one.jpg" 2>"$tmp/err" || fail "convert to JPEG"
grep -q "traffic.gif: 2 frames left out: JPEG holds one picture" "$tmp/err" || fail "no note for JPEG"
"$extimg" convert "$traffic" "$tmp/d.gif" --depth 4 2>"$tmp/err" || fail "convert at 4 bits"
grep -q "traffic.gif: 2 frames left out: --depth writes one picture" "$tmp/err" || fail "no note for --depth"
convert_ok "$traffic" "$tmp/one.gif"
[ -s "$tmp/err" ] && fail "a note where every frame was kept: $(cat "$tmp/err")"

# Quality: JPEG's default is 90, as Pillow writes it at 90 (the same
# quantization tables); thumb and sheet take the same 1-100 quality.
photo=$samples/dunes.jpg
convert_ok "$photo" "$tmp/q.jpg"
convert_ok "$photo" "$tmp/q90.jpg" --quality 90
cmp -s "$tmp/q.jpg" "$tmp/q90.jpg" || fail "the default quality is not 90"
size=$("$python" -c "import sys; from PIL import Image; print('%dx%d' % Image.open(sys.argv[1]).size)" "$photo")
"$extimg" thumb "$photo" "$tmp/th90.jpg" --size "$size" --quality 90 >/dev/null || fail "thumb 90"
cmp -s "$tmp/th90.jpg" "$tmp/q90.jpg" || fail "thumb --quality 90 differs from convert --quality 90"
"$extimg" thumb "$photo" "$tmp/th100.jpg" --size "$size" --quality 100 >/dev/null || fail "thumb 100"
[ "$(stat -c %s "$tmp/th100.jpg")" -gt "$(stat -c %s "$tmp/th90.jpg")" ] || fail "thumb 100 not larger than 90"
"$extimg" thumb "$photo" "$tmp/x.jpg" --size 10x10 --quality 0 2>/dev/null; [ $? -eq 2 ] || fail "thumb quality 0"
"$extimg" sheet "$photo" -o "$tmp/s.jpg" >/dev/null || fail "sheet"
"$extimg" sheet "$photo" -o "$tmp/s90.jpg" --quality 90 >/dev/null || fail "sheet 90"
"$extimg" sheet "$photo" -o "$tmp/s30.jpg" --quality 30 >/dev/null || fail "sheet 30"
cmp -s "$tmp/s.jpg" "$tmp/s90.jpg" || fail "the sheet's default quality is not 90"
[ "$(stat -c %s "$tmp/s30.jpg")" -lt "$(stat -c %s "$tmp/s90.jpg")" ] || fail "sheet 30 not smaller"
"$python" - "$tmp" "$photo" <<'PY' || fail "quantization tables differ from quality 90"
import sys
from PIL import Image
tmp, photo = sys.argv[1:]
Image.open(photo).convert("RGB").save(tmp + "/pillow90.jpg", quality=90)
want = Image.open(tmp + "/pillow90.jpg").quantization
for name in ("q.jpg", "s.jpg"):
    if Image.open(tmp + "/" + name).quantization != want:
        sys.exit(name)
PY
echo "convert_keeps.sh: 1 passed, 0 failed"
