#!/usr/bin/python3
"""The quality of a thumbnail's reduction, extimg's against vipsthumbnail's.

Each program reduces the same photos into a box and writes PNG (the sheet: a sheet of one
cell, whose picture is cut out of it) (so that no
encoder's loss is counted); each result is compared with a Lanczos reduction
of the full-size decode to the same size, as PSNR over the RGB samples. The
photos are made here (ImageMagick's plasma fractal, as compare_sheet.sh makes
them) unless a folder of JPEG photos is given.

usage: compare_quality.py PATH-TO-EXTIMG [--box 200x150] [--photos DIR]
"""
import argparse
import glob
import math
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image


def psnr(a, b):
    """PSNR in dB of two RGB pictures of one size."""
    pa, pb = a.convert("RGB").tobytes(), b.convert("RGB").tobytes()
    total = sum((x - y) * (x - y) for x, y in zip(pa, pb))
    if total == 0:
        return math.inf
    return 10 * math.log10(255 * 255 * len(pa) / total)


def fitted(width, height, box_w, box_h):
    """The size of a picture fitted into the box, its proportions kept."""
    if width <= box_w and height <= box_h:
        return width, height
    scale = min(box_w / width, box_h / height)
    # Halves round up, as the sheet rounds them (Python's round goes to even).
    return max(1, int(width * scale + 0.5)), max(1, int(height * scale + 0.5))


def cell_of(sheet, size, box_w, box_h):
    """The picture of a one-cell sheet: centred in the cell, a gap around."""
    gap = (sheet.width - box_w) // 2
    width, height = fitted(size[0], size[1], box_w, box_h)
    left, top = gap + (box_w - width) // 2, gap + (box_h - height) // 2
    return sheet.convert("RGB").crop((left, top, left + width, top + height))


def make_photos(folder):
    paths = []
    for i, size in enumerate(["3000x2000", "6000x4000", "1920x1080", "4000x3000"]):
        path = os.path.join(folder, f"photo{i}.jpg")
        subprocess.run(["convert", "-size", size, "plasma:fractal", "-seed", str(i + 11),
                        "-quality", "90", path], check=True)
        paths.append(path)
    return paths


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("extimg")
    parser.add_argument("--box", default="200x150")
    parser.add_argument("--photos")
    args = parser.parse_args()
    work = tempfile.mkdtemp()
    try:
        photos = (sorted(glob.glob(os.path.join(args.photos, "*.jpg"))) if args.photos
                  else make_photos(work))
        box_w, box_h = (int(v) for v in args.box.split("x"))
        programs = {
            "extimg thumb": lambda src, out: [args.extimg, "thumb", src, out, "--size", args.box],
            "extimg sheet": lambda src, out: [args.extimg, "sheet", src, "-o", out, "--cell",
                                              args.box, "--columns", "1"],
        }
        if shutil.which("vipsthumbnail"):
            programs["vipsthumbnail"] = lambda src, out: [
                "vipsthumbnail", src, "-s", args.box, "-o", out]
        scores = {name: [] for name in programs}
        for index, photo in enumerate(photos):
            full = Image.open(photo)
            full.load()
            for name, command in programs.items():
                out = os.path.join(work, f"{index}-{name.split()[0]}.png")
                subprocess.run(command(photo, out), check=True, stdout=subprocess.DEVNULL)
                made = Image.open(out)
                if name == "extimg sheet":
                    made = cell_of(made, full.size, box_w, box_h)
                if made.width > box_w or made.height > box_h:
                    sys.exit(f"{name}: {made.size} does not fit {args.box}")
                wanted = full.convert("RGB").resize(made.size, Image.LANCZOS)
                scores[name].append(psnr(made, wanted))
                print(f"{os.path.basename(photo)} {full.size[0]}x{full.size[1]} {name}: "
                      f"{made.size[0]}x{made.size[1]}, {scores[name][-1]:.2f} dB")
        for name, values in scores.items():
            print(f"{name}: mean PSNR {sum(values) / len(values):.2f} dB against Lanczos "
                  f"of the full decode, {len(values)} photos into {args.box}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
