#!/usr/bin/env python3
"""Writes the WBMP pictures bundled with the project.

  samples/                      pictures for scripts/demo
  tests/data/wbmp/valid/        files the codec reads and writes back byte for
                                byte (at most 255 x 255, shortest header form)
  tests/data/wbmp/malformed/    files the codec refuses
  fuzz/corpus/wbmp_decode/      seeds of the decoder's fuzz target

WBMP type 0: a type byte 0, a fixed-header byte 0, width and height as
multi-byte integers (7 bits a byte, most significant first, 0x80 set on every
byte but the last), then the rows, ceil(width / 8) bytes each, top row first,
the most significant bit leftmost, a set bit white.

The output is the same on every run; run it from anywhere.
"""
import math
import os

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


def multi_byte(value):
    groups = [value & 0x7F]
    value >>= 7
    while value:
        groups.append(value & 0x7F)
        value >>= 7
    groups.reverse()
    return bytes(g | 0x80 for g in groups[:-1]) + bytes(groups[-1:])


def wbmp(width, height, pixel):
    """pixel(x, y) -> True for white."""
    out = bytearray(b"\0\0" + multi_byte(width) + multi_byte(height))
    for y in range(height):
        row = bytearray((width + 7) // 8)
        for x in range(width):
            if pixel(x, y):
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


def raw_rows(width, height, row_bytes):
    """A file whose rows are given byte by byte (bits beyond the width kept)."""
    return b"\0\0" + multi_byte(width) + multi_byte(height) + bytes(row_bytes)


def checker(x, y):
    return (x // 8 + y // 8) % 2 == 0


def logo(x, y):
    # A ring with a bar through it, on black.
    dx, dy = (x - 64) / 60.0, (y - 24) / 22.0
    r = math.hypot(dx, dy)
    return 0.72 < r < 1.0 or (abs(dy) < 0.16 and abs(dx) < 0.86)


BAYER = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def dither(x, y):
    # An ordered-dither gradient from black at the left to white at the right.
    return (x * 16) // 200 > BAYER[y % 4][x % 4]


SAMPLES = {
    "samples/checker.wbmp": wbmp(64, 64, checker),
    "samples/logo.wbmp": wbmp(128, 48, logo),
    "samples/dither.wbmp": wbmp(200, 100, dither),
}

VALID = {
    "white_1x1.wbmp": b"\0\0\x01\x01\x80",
    "black_1x1.wbmp": b"\0\0\x01\x01\x00",
    # The bits of each row's last byte beyond the width are set: kept as read.
    "nine_by_two.wbmp": raw_rows(9, 2, [0xAA, 0xFF, 0x55, 0x7F]),
    "width127.wbmp": wbmp(127, 3, lambda x, y: (x + y) % 3 == 0),
    "width128.wbmp": wbmp(128, 2, lambda x, y: x % 2 == y),
    "ramp_200x10.wbmp": wbmp(200, 10, lambda x, y: x * 10 > y * 200 + x % 7),
    "full_255x255.wbmp": wbmp(255, 255, lambda x, y: (x ^ y) & 4),
}

MALFORMED = {
    "empty.wbmp": b"",
    "type_one.wbmp": b"\x01\0\x01\x01\x80",
    "extension_header.wbmp": b"\0\x80\x01\x01\x80",
    "width_zero.wbmp": b"\0\0\x00\x01\x00",
    "height_zero.wbmp": b"\0\0\x01\x00\x00",
    "width_unterminated.wbmp": b"\0\0" + b"\x81" * 18,
    # The height field's last byte is the 21st of the file.
    "height_beyond_header.wbmp": b"\0\0" + b"\x80" * 16 + b"\x01\x80\x02\xff",
    # 0x7fffffff x 16: the picture memory would not fit in 32 bits.
    "size_over_32_bits.wbmp": b"\0\0\x87\xff\xff\xff\x7f\x10",
}

FUZZ_SEEDS = {
    "white_1x1": VALID["white_1x1.wbmp"],
    "nine_by_two": VALID["nine_by_two.wbmp"],
    "width128": VALID["width128.wbmp"],
    "short_rows": b"\0\0\x10\x04\xff\xf0",
    "groups_fall_off": b"\0\0\x90\x80\x80\x80\x01\x02\xaa\x55",
    "width300": wbmp(300, 2, lambda x, y: x % 5 == y),
    "type_one": MALFORMED["type_one.wbmp"],
    "height_beyond_header": MALFORMED["height_beyond_header.wbmp"],
    "size_over_32_bits": MALFORMED["size_over_32_bits.wbmp"],
}


def write(relative, data):
    path = os.path.join(ROOT, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def main():
    for name, data in SAMPLES.items():
        write(name, data)
    for name, data in VALID.items():
        write(os.path.join("tests/data/wbmp/valid", name), data)
    for name, data in MALFORMED.items():
        write(os.path.join("tests/data/wbmp/malformed", name), data)
    for name, data in FUZZ_SEEDS.items():
        write(os.path.join("fuzz/corpus/wbmp_decode", "seed_" + name), data)


if __name__ == "__main__":
    main()
