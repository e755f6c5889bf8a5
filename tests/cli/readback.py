"""Reads pictures that extimg wrote with another program (Pillow) and checks
their size, the depth their own header states, and their pixels against a
reference picture that Pillow reads too.

usage: readback.py CHECK...   where each CHECK is
       REFERENCE,FILE,FORMAT,BITS,TOLERANCE
FORMAT is png, gif, tiff, bmp, jpeg, webp or webp-lossless; BITS the bits
per pixel the file's header must state; TOLERANCE the largest mean
difference per channel (0: every pixel exact).
"""
import struct
import sys

from PIL import Image, ImageChops, ImageStat

PNG_CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def header_bits(path, kind, image):
    data = open(path, "rb").read()
    if kind == "png":
        depth, color_type = data[24], data[25]
        return depth * PNG_CHANNELS[color_type]
    if kind == "gif":
        packed = data[10]
        return (packed & 7) + 1 if packed & 0x80 else 0
    if kind == "bmp":
        return struct.unpack_from("<H", data, 28)[0]
    if kind == "tiff":
        return sum(image.tag_v2[258]) if isinstance(image.tag_v2[258], tuple) else image.tag_v2[258]
    if kind == "jpeg":
        for i in range(2, len(data) - 9):
            if data[i] == 0xFF and data[i + 1] in (0xC0, 0xC1, 0xC2):
                return data[i + 4] * data[i + 9]
        return 0
    if kind.startswith("webp"):
        lossless = b"VP8L" in data[12:40]
        if (kind == "webp-lossless") != lossless:
            raise ValueError("lossless" if lossless else "lossy")
        return 32 if image.mode == "RGBA" else 24
    raise ValueError(kind)


def wide_values(image):
    """Samples of a 16-bit gray picture as numbers."""
    return list(image.getdata())


def difference(reference, picture):
    if reference.mode.startswith("I") and picture.mode.startswith("I"):
        a, b = wide_values(reference), wide_values(picture)
        return max(abs(x - y) for x, y in zip(a, b))
    if picture.mode == "L":
        mode = "L"
    elif "A" in picture.mode or picture.info.get("transparency") is not None:
        mode = "RGBA"
    else:
        mode = "RGB"
    diff = ImageChops.difference(reference.convert(mode), picture.convert(mode))
    return max(ImageStat.Stat(diff).mean)


def check(spec):
    reference_path, path, kind, bits, tolerance = spec.split(",")
    reference = Image.open(reference_path)
    picture = Image.open(path)
    picture.load()
    problems = []
    if picture.size != reference.size:
        problems.append(f"size {picture.size}, want {reference.size}")
    stated = header_bits(path, kind, picture)
    if stated != int(bits):
        problems.append(f"{stated} bits per pixel, want {bits}")
    if not problems:
        mean = difference(reference, picture)
        if mean > float(tolerance):
            problems.append(f"pixels differ by {mean:.2f}, allowed {tolerance}")
    return problems


def main():
    failures = 0
    for spec in sys.argv[1:]:
        try:
            problems = check(spec)
        except Exception as error:  # a file Pillow cannot read is a failure too
            problems = [f"{type(error).__name__}: {error}"]
        if problems:
            failures += 1
            print(f"FAIL {spec}: {'; '.join(problems)}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
