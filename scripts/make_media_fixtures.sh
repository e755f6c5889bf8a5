#!/usr/bin/env bash
# Makes the photo-date and movie test files under tests/data/{exif,movie}/.
# They are written by other programs (exiftool writes the dates, ffmpeg
# encodes the movies), so the library is tested on files it did not write.
# Run by hand when a fixture is added; commit the output. Needs exiftool
# (libimage-exiftool-perl) and ffmpeg (scripts/setup --bench installs both).
#
# The movies show one pattern, 64 x 48 pixels in four 32 x 24 quadrants that
# stay the same in every frame, so any decoded frame can be checked by its
# quadrant colours:
#   red    green
#   blue   white
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in exiftool ffmpeg; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/setup --bench)" >&2; exit 1; }
done

exif=tests/data/exif
movie=tests/data/movie
mkdir -p "$exif" "$movie"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---- photos with dates ----
# Each case: output name, base picture, exiftool arguments.
date_photo() {
  local name=$1 base=$2; shift 2
  cp "$base" "$exif/$name"
  exiftool -q -overwrite_original -all= "$exif/$name"
  exiftool -q -overwrite_original "$@" "$exif/$name"
}
jpeg=tests/data/jpeg/valid/odd_size_37x21.jpg
date_photo original.jpg "$jpeg" \
  -DateTimeOriginal='2011:06:30 08:15:00' -CreateDate='2011:07:01 09:00:00' \
  -ModifyDate='2012:01:01 10:00:00'
date_photo digitized.jpg "$jpeg" -CreateDate='2011:07:01 09:00:00' -ModifyDate='2012:01:01 10:00:00'
date_photo modified.jpg "$jpeg" -ModifyDate='2012:01:01 10:00:00'
date_photo little_endian.jpg "$jpeg" -ExifByteOrder=II -DateTimeOriginal='2009:12:24 18:30:05'
# An XMP segment before the Exif one, as some editors write them.
date_photo xmp_first.jpg "$jpeg" -XMP:CreateDate='2001:01:01 01:01:01' \
  -DateTimeOriginal='2010:02:03 04:05:06'
date_photo no_date.jpg "$jpeg" -Make=Camera -Model=Test
date_photo photo.tif tests/data/tiff/valid/rgb_lzw.tif -DateTimeOriginal='2013:03:03 13:13:13'
date_photo photo.png tests/data/png/valid/rgb8.png -DateTimeOriginal='2014:04:04 14:14:14'
date_photo photo.webp tests/data/webp/valid/lossy.webp -DateTimeOriginal='2015:05:05 15:15:15'
# The XMP segment must come first; exiftool writes Exif first, so swap them.
python3 - "$exif/xmp_first.jpg" <<'PY'
import sys
path = sys.argv[1]
data = open(path, 'rb').read()
segments, at = [], 2
while data[at] == 0xFF and data[at + 1] in (0xE0, 0xE1):
    length = int.from_bytes(data[at + 2:at + 4], 'big')
    segments.append(data[at:at + 2 + length])
    at += 2 + length
exif = [s for s in segments if s[4:10] == b'Exif\0\0']
rest = [s for s in segments if s[4:10] != b'Exif\0\0']
open(path, 'wb').write(data[:2] + b''.join(rest + exif) + data[at:])
PY

# ---- movies ----
pattern="color=c=red:s=32x24:d=2:r=10[a];color=c=0x00ff00:s=32x24:d=2:r=10[b];\
color=c=blue:s=32x24:d=2:r=10[c];color=c=white:s=32x24:d=2:r=10[d];\
[a][b]hstack[top];[c][d]hstack[bottom];[top][bottom]vstack,format=yuv420p"
encode() {
  local path=$1; shift
  ffmpeg -hide_banner -loglevel error -y -filter_complex "$pattern" "$@" \
    -fflags +bitexact -map_metadata -1 "$path"
}
encode "$movie/quadrants_h264.mp4" -c:v libx264 -preset veryslow -crf 18 -g 10 -bf 0 -flags +bitexact
encode "$movie/quadrants_mpeg4.3gp" -c:v mpeg4 -q:v 2 -g 10 -flags +bitexact
encode "$movie/quadrants.mkv" -c:v mpeg4 -q:v 2 -g 10 -flags +bitexact
ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:duration=1:sample_rate=8000" \
  -c:a pcm_u8 -fflags +bitexact -map_metadata -1 "$movie/tone.wav"
# Damaged movies: one whose index (written last) is cut off, one whose index
# comes first and whose media data breaks off after the first frames, and
# one whose media data is all overwritten with noise.
head -c 1500 "$movie/quadrants_h264.mp4" > "$movie/no_index.mp4"
encode "$work/faststart.mp4" -c:v libx264 -preset veryslow -crf 18 -g 10 -bf 0 -flags +bitexact \
  -movflags +faststart
head -c 1700 "$work/faststart.mp4" > "$movie/media_cut.mp4"
python3 - "$work/faststart.mp4" "$movie/media_garbled.mp4" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
mdat = data.find(b'mdat') + 4
for i in range(mdat, len(data)):
    data[i] = (i * 151 + 7) & 0xFF
open(sys.argv[2], 'wb').write(bytes(data))
PY
# A playlist that names another file: refused, only plain media files are read.
printf '#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nquadrants.mkv\n#EXT-X-ENDLIST\n' \
  > "$movie/playlist.m3u8"
ls -l "$exif" "$movie"
