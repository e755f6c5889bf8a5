"""Photo-like JPEG files made on the spot: smooth colour fields with edges
and grain, of several shapes, one of them stored on its side."""

import os

import numpy as np
from PIL import Image

SHAPES = [(1600, 1200, 1), (1200, 1600, 1), (1000, 1000, 1), (1920, 1080, 1), (1500, 1000, 6)]


def make_photo(path, width, height, orientation, seed):
    random = np.random.default_rng(seed)
    coarse = random.integers(0, 256, (9, 12, 3), dtype=np.uint8)
    field = Image.fromarray(coarse).resize((width, height), Image.BICUBIC)
    pixels = np.asarray(field).astype(np.int16)
    pixels[height // 3 : height // 2, width // 4 : width // 2] //= 2
    pixels += random.integers(-6, 7, pixels.shape, dtype=np.int16)
    picture = Image.fromarray(np.clip(pixels, 0, 255).astype(np.uint8))
    exif = Image.Exif()
    if orientation != 1:
        exif[0x0112] = orientation
    picture.save(path, quality=90, exif=exif.tobytes())


def photo_folder(folder, count, scale=1.0):
    """`count` photo names in `folder` (links to a few distinct photos, their
    sides `scale` times those of SHAPES), in name order."""
    originals = folder / "originals"
    originals.mkdir()
    made = []
    for seed, (width, height, orientation) in enumerate(SHAPES):
        path = originals / f"photo{seed}.jpg"
        make_photo(path, round(width * scale), round(height * scale), orientation, seed)
        made.append(path)
    photos = folder / "photos"
    photos.mkdir()
    names = []
    for i in range(count):
        name = photos / f"img{i:04d}.jpg"
        os.symlink(made[i % len(made)], name)
        names.append(str(name))
    return photos, names
