"""Writes an old-style JPEG TIFF (compression 6) by hand: one 32 x 32 tile
holding a baseline JPEG that Pillow wrote, which JPEGInterchangeFormat points
at too, YCbCr stored subsampled. The left half is red, the right half blue.

usage: make_ojpeg_tiff.py OUT.tif 22|21   (the YCbCr subsampling)
"""
import io
import struct
import sys

from PIL import Image

SIDE = 32
out_path, subsampling = sys.argv[1], sys.argv[2]
factors = {"22": (2, 2, 2), "21": (2, 1, 1)}[subsampling]  # horizontal, vertical, Pillow's code

picture = Image.new("RGB", (SIDE, SIDE), (255, 0, 0))
picture.paste((0, 0, 255), (SIDE // 2, 0, SIDE, SIDE))
stream = io.BytesIO()
picture.save(stream, "JPEG", quality=95, subsampling=factors[2])
jpeg = stream.getvalue()

SHORT, LONG = 3, 4
entries = [  # tag, type, count, value (None: the offset of the bits per sample)
    (256, SHORT, 1, SIDE), (257, SHORT, 1, SIDE), (258, SHORT, 3, None),
    (259, SHORT, 1, 6), (262, SHORT, 1, 6), (277, SHORT, 1, 3),
    (322, SHORT, 1, SIDE), (323, SHORT, 1, SIDE), (324, LONG, 1, "jpeg"),
    (325, LONG, 1, len(jpeg)), (513, LONG, 1, "jpeg"), (514, LONG, 1, len(jpeg)),
    (530, SHORT, 2, factors[:2]),
]
bits_at = 8 + 2 + 12 * len(entries) + 4
jpeg_at = bits_at + 6
tiff = b"II*\0" + struct.pack("<IH", 8, len(entries))
for tag, kind, count, value in entries:
    if value is None:
        field = struct.pack("<I", bits_at)
    elif value == "jpeg":
        field = struct.pack("<I", jpeg_at)
    elif isinstance(value, tuple):
        field = struct.pack("<HH", *value)
    elif kind == SHORT:
        field = struct.pack("<HH", value, 0)
    else:
        field = struct.pack("<I", value)
    tiff += struct.pack("<HHI", tag, kind, count) + field
tiff += struct.pack("<I", 0) + struct.pack("<HHH", 8, 8, 8) + jpeg
with open(out_path, "wb") as f:
    f.write(tiff)
