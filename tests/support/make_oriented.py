#!/usr/bin/python3
"""Writes the orientation fixtures: one upright original, and for each of
Exif's eight orientations the pixels as a camera held that way stores them,
with the orientation that shows them upright again, as JPEG, TIFF, PNG
(eXIf) and WebP files; and, with libheif's heif-enc, a HEIF file whose Exif
block says 6 while the file itself holds no turn (HEIF files are shown by
their own transformations, the Exif entry is not applied).

The original is 32 x 24, four blocks of plain colour (red top left, green
top right, blue bottom left, yellow bottom right), so that every turn,
flip and mirror gives blocks in other places, each big enough for a lossy
codec to keep its colour.

    tests/support/make_oriented.py tests/data/orientation
"""
import shutil
import subprocess
import sys
from pathlib import Path

from PIL import Image

WIDTH, HEIGHT = 32, 24
BLOCKS = [((255, 0, 0), (0, 0)), ((0, 255, 0), (1, 0)), ((0, 0, 255), (0, 1)),
          ((255, 255, 0), (1, 1))]

# What turns the upright picture into the stored one for each orientation:
# the inverse of what shows it.
STORED_BY = {
    1: None,
    2: Image.Transpose.FLIP_LEFT_RIGHT,
    3: Image.Transpose.ROTATE_180,
    4: Image.Transpose.FLIP_TOP_BOTTOM,
    5: Image.Transpose.TRANSPOSE,
    6: Image.Transpose.ROTATE_90,
    7: Image.Transpose.TRANSVERSE,
    8: Image.Transpose.ROTATE_270,
}


def upright():
    picture = Image.new("RGB", (WIDTH, HEIGHT))
    half_w, half_h = WIDTH // 2, HEIGHT // 2
    for colour, (bx, by) in BLOCKS:
        picture.paste(colour, (bx * half_w, by * half_h, (bx + 1) * half_w, (by + 1) * half_h))
    return picture


def main(folder):
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    original = upright()
    original.save(folder / "upright.png")
    for orientation, transpose in STORED_BY.items():
        stored = original.transpose(transpose) if transpose is not None else original.copy()
        exif = Image.Exif()
        exif[0x0112] = orientation
        stem = folder / f"orientation_{orientation}"
        # Best quality without colour subsampling: the blocks keep sharp edges.
        stored.save(f"{stem}.jpg", quality=100, subsampling=0, exif=exif)
        stored.save(f"{stem}.png", exif=exif)
        stored.save(f"{stem}.webp", lossless=True, exif=exif)
        stored.save(f"{stem}.tif", tiffinfo={0x0112: orientation})
    if shutil.which("heif-enc"):
        subprocess.run(["heif-enc", str(folder / "orientation_6.jpg"), "-o",
                        str(folder / "exif_6.heic")], check=True,
                       stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tests/data/orientation")
