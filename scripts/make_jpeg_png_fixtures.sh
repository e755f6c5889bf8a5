#!/usr/bin/env bash
# Makes the JPEG and PNG test pictures under tests/data/{jpeg,png}/ and the
# seed corpora of the two readers' fuzz targets. The pictures are written by
# other programs' encoders (cjpeg from libjpeg-turbo-progs, ImageMagick's
# convert), so the readers are tested on files they did not write; the
# malformed ones are valid files with bytes changed, made by the Python part
# below. The output is the same on every run; commit it.
#
# Most pictures show one pattern, 48 x 32 pixels in six 16 x 16 blocks (the
# size of a JPEG block of 4:2:0 colour, so each block decodes flat):
#   red    green  blue
#   white  black  gray (128)
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in cjpeg convert python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/setup --bench)" >&2; exit 1; }
done

jpeg=tests/data/jpeg
png=tests/data/png
mkdir -p "$jpeg/valid" "$jpeg/malformed" "$png/valid" "$png/malformed"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert -size 48x32 xc:white \
  -fill '#ff0000' -draw 'rectangle 0,0 15,15' \
  -fill '#00ff00' -draw 'rectangle 16,0 31,15' \
  -fill '#0000ff' -draw 'rectangle 32,0 47,15' \
  -fill '#000000' -draw 'rectangle 16,16 31,31' \
  -fill '#808080' -draw 'rectangle 32,16 47,31' \
  -depth 8 "$work/pattern.ppm"

# ---- JPEG ----
q="-quality 90"
cjpeg $q "$work/pattern.ppm" >"$jpeg/valid/baseline_420.jpg"
cjpeg $q -sample 1x1 "$work/pattern.ppm" >"$jpeg/valid/baseline_444.jpg"
cjpeg $q -progressive "$work/pattern.ppm" >"$jpeg/valid/progressive.jpg"
cjpeg $q -grayscale "$work/pattern.ppm" >"$jpeg/valid/gray.jpg"
cjpeg $q -restart 1B "$work/pattern.ppm" >"$jpeg/valid/restart_every_block.jpg"
cjpeg $q -arithmetic "$work/pattern.ppm" >"$jpeg/valid/arithmetic.jpg"
cjpeg $q -rgb "$work/pattern.ppm" >"$jpeg/valid/rgb_components.jpg"
# ImageMagick writes CMYK as YCCK with an Adobe marker and inverted inks.
convert "$work/pattern.ppm" -colorspace CMYK $q "$jpeg/valid/ycck_adobe.jpg"
convert "$work/pattern.ppm" -strip -density 300 -units PixelsPerInch $q \
  "$jpeg/valid/density_300dpi.jpg"
convert "$work/pattern.ppm" -strip -density 118 -units PixelsPerCentimeter $q \
  "$jpeg/valid/density_118dpcm.jpg"
# A size that is no multiple of the block size, in one flat colour.
convert -size 37x21 xc:'#3366cc' -strip $q "$jpeg/valid/odd_size_37x21.jpg"

# ---- PNG ----
# No text, time or colour-space chunks, so the files do not change between runs.
plain="-define png:exclude-chunks=date,time,text,zTXt,gAMA,cHRM,iCCP,sRGB,vpAg,bKGD"
convert "$work/pattern.ppm" $plain PNG24:"$png/valid/rgb8.png"
convert "$work/pattern.ppm" $plain -interlace PNG PNG24:"$png/valid/rgb8_adam7.png"
convert "$work/pattern.ppm" $plain -depth 16 PNG48:"$png/valid/rgb16.png"
convert "$work/pattern.ppm" $plain -alpha set -channel A -fx 'i/w' PNG32:"$png/valid/rgba8.png"
convert "$work/pattern.ppm" $plain -alpha set -channel A -fx 'i/w' -interlace PNG \
  PNG32:"$png/valid/rgba8_adam7.png"
convert "$work/pattern.ppm" $plain -define png:bit-depth=4 -define png:color-type=3 \
  "$png/valid/palette4.png"
convert "$work/pattern.ppm" $plain -transparent '#808080' PNG8:"$png/valid/palette8_trns.png"
convert "$work/pattern.ppm" $plain -colorspace Gray -threshold 50% -type bilevel \
  "$png/valid/gray1.png"
convert "$work/pattern.ppm" $plain -colorspace Gray -threshold 50% -type bilevel \
  -interlace PNG "$png/valid/gray1_adam7.png"
convert "$work/pattern.ppm" ${plain%,bKGD} -background '#336699' PNG24:"$png/valid/rgb8_bkgd.png"
convert "$work/pattern.ppm" $plain -density 300 -units PixelsPerInch \
  PNG24:"$png/valid/rgb8_300dpi.png"

# ---- malformed files, from the valid ones ----
python3 - "$jpeg" "$png" <<'EOF'
import struct, sys, zlib

jpeg_dir, png_dir = sys.argv[1], sys.argv[2]

def read(path):
    with open(path, 'rb') as f:
        return bytearray(f.read())

def write(path, data):
    with open(path, 'wb') as f:
        f.write(bytes(data))

# JPEG: find a marker segment's offset (the 0xFF byte).
def marker(data, code):
    i = 2
    while i + 4 <= len(data):
        if data[i] != 0xFF:
            raise ValueError('lost in markers')
        if data[i + 1] == code:
            return i
        length = struct.unpack('>H', data[i + 2:i + 4])[0]
        i += 2 + length
    raise ValueError('marker %x not found' % code)

base = read(jpeg_dir + '/valid/baseline_420.jpg')
progressive = read(jpeg_dir + '/valid/progressive.jpg')
sof = marker(base, 0xC0)
sos = marker(base, 0xDA)
write(jpeg_dir + '/malformed/soi_only.jpg', base[:3])
write(jpeg_dir + '/malformed/truncated_in_tables.jpg', base[:sof - 20])
write(jpeg_dir + '/malformed/truncated_in_scan.jpg', base[:sos + (len(base) - sos) // 2])
psos = marker(progressive, 0xDA)
write(jpeg_dir + '/malformed/truncated_progressive.jpg',
      progressive[:psos + (len(progressive) - psos) // 2])
huge = bytearray(base)
huge[sof + 5:sof + 9] = struct.pack('>HH', 65000, 65000)  # height, width
write(jpeg_dir + '/malformed/huge_dimensions.jpg', huge)
zero = bytearray(base)
zero[sof + 7:sof + 9] = struct.pack('>H', 0)  # width
write(jpeg_dir + '/malformed/zero_width.jpg', zero)
lossless = bytearray(base)
lossless[sof + 1] = 0xC3
write(jpeg_dir + '/malformed/lossless_frame.jpg', lossless)
precision = bytearray(base)
precision[sof + 4] = 12
write(jpeg_dir + '/malformed/precision_12.jpg', precision)
huffman = bytearray(base)
dht = marker(huffman, 0xC4)
huffman[dht + 5:dht + 21] = bytes([255] * 16)  # code counts far over 256
write(jpeg_dir + '/malformed/bad_huffman_table.jpg', huffman)
write(jpeg_dir + '/malformed/no_frame.jpg', base[:2] + b'\xff\xd9')

# PNG: chunk helpers.
def chunks(data):
    i, out = 8, []
    while i + 8 <= len(data):
        length, kind = struct.unpack('>I4s', data[i:i + 8])
        out.append((i, length, kind))
        i += 12 + length
    return out

def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + \
        struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF)

def with_ihdr(data, width=None, height=None, depth=None, color=None):
    ihdr = bytearray(data[16:29])
    if width is not None: ihdr[0:4] = struct.pack('>I', width)
    if height is not None: ihdr[4:8] = struct.pack('>I', height)
    if depth is not None: ihdr[8] = depth
    if color is not None: ihdr[9] = color
    return data[:8] + chunk(b'IHDR', bytes(ihdr)) + data[33:]

rgb = read(png_dir + '/valid/rgb8.png')
idat = next(c for c in chunks(rgb) if c[2] == b'IDAT')
iend = next(c for c in chunks(rgb) if c[2] == b'IEND')
write(png_dir + '/malformed/truncated_signature.png', rgb[:8])
write(png_dir + '/malformed/truncated_in_header.png', rgb[:20])
write(png_dir + '/malformed/truncated_in_image_data.png', rgb[:idat[0] + 8 + idat[1] // 2])
write(png_dir + '/malformed/no_end_chunk.png', rgb[:iend[0]])
bad = bytearray(rgb); bad[29] ^= 0xFF
write(png_dir + '/malformed/bad_crc_header.png', bad)
bad = bytearray(rgb); bad[idat[0] + 8 + idat[1] // 2] ^= 0x55
write(png_dir + '/malformed/bad_crc_image_data.png', bad)
write(png_dir + '/malformed/huge_dimensions.png', with_ihdr(rgb, 100000, 100000))
write(png_dir + '/malformed/too_many_pixels.png', with_ihdr(rgb, 65535, 65535))
write(png_dir + '/malformed/zero_width.png', with_ihdr(rgb, width=0))
write(png_dir + '/malformed/bad_color_type.png', with_ihdr(rgb, color=5))
write(png_dir + '/malformed/palette_without_plte.png', with_ihdr(rgb, color=3))
# Image data whose zlib stream is corrupt but whose chunk checksum is right.
body = bytearray(rgb[idat[0] + 8:idat[0] + 8 + idat[1]])
body[2:10] = bytes([0xFF] * 8)
write(png_dir + '/malformed/bad_zlib_stream.png',
      rgb[:idat[0]] + chunk(b'IDAT', bytes(body)) + rgb[idat[0] + 12 + idat[1]:])
write(png_dir + '/malformed/unknown_critical_chunk.png',
      rgb[:idat[0]] + chunk(b'ABCD', b'1234') + rgb[idat[0]:])
# A text chunk that claims far more bytes than the file holds.
write(png_dir + '/malformed/oversized_text_chunk.png',
      rgb[:idat[0]] + struct.pack('>I', 0x7FFFFFFF) + b'tEXt' + b'key\0value' + rgb[idat[0]:])
EOF

# Seed corpora for the fuzz targets: every valid and malformed picture.
for format in jpeg png; do
  corpus=fuzz/corpus/${format}_reader
  mkdir -p "$corpus"
  cp tests/data/$format/valid/* tests/data/$format/malformed/* "$corpus/"
done
echo "made $(ls $jpeg/valid $jpeg/malformed $png/valid $png/malformed | grep -c '\.')" \
  "pictures under tests/data/{jpeg,png}"
