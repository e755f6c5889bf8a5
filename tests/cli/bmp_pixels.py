"""The BMP reader against Pillow's: BMP files that Pillow wrote, and pixels
compared one by one.

usage: bmp_pixels.py make DIR
           writes BMP files of every depth Pillow writes (1-bit, 8-bit gray
           and palette, 24-bit), of odd widths so that every row is padded,
           and run-length coded ones (RLE8, RLE4) built byte by byte
       bmp_pixels.py check BMP,PNG...
           compares each PNG (the toolkit's load of BMP, written without
           loss) with Pillow's reading of BMP: the same size and every pixel
           the same, alpha too where Pillow finds any
"""
import os
import random
import struct
import sys

from PIL import Image


def rle_file(width, height, bits, palette, stream):
    """A bottom-up BMP of run-length coded rows (RLE8 or RLE4)."""
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    offset = 14 + 40 + len(colours)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 1 if bits == 8 else 2,
                       len(stream), 2835, 2835, len(palette), 0)
    return (b"BM" + struct.pack("<IHHI", offset + len(stream), 0, 0, offset) + info + colours +
            bytes(stream))


def make_rle(folder, rng):
    # Only what Pillow as Debian packages it reads right: it misreads the
    # move escape and RLE4 absolute runs of an odd length.
    palette = [tuple(rng.randrange(256) for _ in range(3)) for _ in range(256)]
    # Rows from the bottom: runs, absolute runs (an odd one padded to a
    # word), the end of a line and of the picture.
    rle8 = [3, 10, 0, 3, 20, 21, 22, 0, 0, 0,
            0, 4, 1, 2, 3, 4, 2, 7, 0, 0,
            1, 9, 5, 11, 0, 0,
            6, 200, 0, 1]
    with open(os.path.join(folder, "made_rle8_6x4.bmp"), "wb") as out:
        out.write(rle_file(6, 4, 8, palette, rle8))
    # Runs alternate two colours; absolute runs pack two pixels a byte.
    rle4 = [4, 0x12, 3, 0x34, 0, 0,
            0, 6, 0x67, 0x89, 0xAB, 0, 1, 0xC0, 0, 1]
    with open(os.path.join(folder, "made_rle4_7x2.bmp"), "wb") as out:
        out.write(rle_file(7, 2, 4, palette[:16], rle4))


def make(folder):
    rng = random.Random(7)
    one = Image.new("1", (13, 7))
    one.putdata([(x * 3 + y) % 5 < 2 for y in range(7) for x in range(13)])
    one.save(os.path.join(folder, "pillow_1bit_13x7.bmp"))

    gray = Image.new("L", (9, 4))
    gray.putdata([(x * 29 + y * 61) % 256 for y in range(4) for x in range(9)])
    gray.save(os.path.join(folder, "pillow_gray_9x4.bmp"))

    palette = Image.new("P", (17, 5))
    palette.putpalette([rng.randrange(256) for _ in range(256 * 3)])
    palette.putdata([rng.randrange(256) for _ in range(17 * 5)])
    palette.save(os.path.join(folder, "pillow_palette_17x5.bmp"))

    colour = Image.new("RGB", (31, 9))
    colour.putdata([tuple(rng.randrange(256) for _ in range(3)) for _ in range(31 * 9)])
    colour.save(os.path.join(folder, "pillow_rgb_31x9.bmp"))

    make_rle(folder, rng)


def first_difference(want, have):
    for y in range(want.height):
        for x in range(want.width):
            if want.getpixel((x, y)) != have.getpixel((x, y)):
                return x, y, want.getpixel((x, y)), have.getpixel((x, y))
    return None


def check(pairs):
    failures = 0
    for pair in pairs:
        bmp, png = pair.split(",")
        name = os.path.basename(bmp)
        try:
            want = Image.open(bmp)
            want.load()
            have = Image.open(png)
            have.load()
        except Exception as error:
            print(f"FAIL {name}: {type(error).__name__}: {error}", file=sys.stderr)
            failures += 1
            continue
        mode = "RGBA" if want.mode in ("RGBA", "LA", "PA") else "RGB"
        if have.size != want.size:
            print(f"FAIL {name}: {have.size}, Pillow reads {want.size}", file=sys.stderr)
            failures += 1
            continue
        found = first_difference(want.convert(mode), have.convert(mode))
        if found:
            x, y, expected, got = found
            print(f"FAIL {name}: pixel ({x}, {y}) is {got}, Pillow reads {expected}",
                  file=sys.stderr)
            failures += 1
    return 1 if failures else 0


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "make":
        make(sys.argv[2])
        return 0
    if len(sys.argv) >= 3 and sys.argv[1] == "check":
        return check(sys.argv[2:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
