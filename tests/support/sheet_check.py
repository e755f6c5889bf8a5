"""Checks a contact sheet against Pillow's reading of the pictures on it.

The sheet is a grid of equal cells, left to right and top to bottom, with
the same gap between cells and around the sheet, and (with labels) a strip
under each cell. Each picture is fitted into its cell with its proportions
kept (never enlarged) and centred. The gap and the label strip are found
from the sheet's size, not taken from the program.

A PICTURE that is a movie (its first bytes those of an MP4, QuickTime,
3GP, Matroska or WebM file) is shown by its first frame, as the ffmpeg
program decodes it upright, with a darker strip along the bottom that marks
it as a movie: its place and size are checked as a picture's (the strip may
fade into the background), its colours above the strip, and the strip must
be darker than the frame there.

For each picture it checks:
  - its place and size: the pixels that stand out from the background form
    the rectangle the picture should fill, give or take a pixel;
  - its colours: the picture as Pillow reads it, with any alpha blended over
    the background and resized to that rectangle, against the sheet's pixels
    there (mean colour and mean difference, within tolerances);
and, over the whole sheet, that everything outside the pictures and the
label strips is the background.

With --rows R the sheet may be written as pages: blocks of at most R rows
and (with --page-columns C) C columns of the whole grid, numbered left to
right and top to bottom, each a grid of its own with the gap around it.
More than one page are read from NAME-1.EXT, NAME-2.EXT ... beside SHEET,
and then SHEET itself and a page past the last must not exist.

usage: sheet_check.py SHEET --cell WxH --columns N --background RRGGBB
                      [--labels] [--rows R [--page-columns C]] PICTURE...
PICTURE in the order the sheet places them; N as given to the sheet.
"""
import os
import argparse
import math
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops, ImageStat

STANDS_OUT = 24  # a channel this far from the background is picture
MEAN_COLOUR_TOLERANCE = 3.0  # per channel, out of 255
MEAN_DIFFERENCE_TOLERANCE = 6.0  # per pixel and channel, out of 255
# A movie's frame is decoded by two programs whose colour conversions round
# sharp colour edges (test patterns are full of them) differently.
MOVIE_DIFFERENCE_TOLERANCE = 10.0
BACKGROUND_TOLERANCE = 2  # what is not a picture is the background, exactly or nearly


def fitted(width, height, cell_width, cell_height):
    if width <= cell_width and height <= cell_height:
        return width, height
    scale = min(cell_width / width, cell_height / height)
    return max(1, round(width * scale)), max(1, round(height * scale))


def reference(path, background):
    """The picture as a person sees it on the sheet: alpha over the background."""
    image = Image.open(path)
    image.load()
    if image.mode in ("RGBA", "LA", "PA") or "transparency" in image.info:
        rgba = image.convert("RGBA")
        under = Image.new("RGBA", rgba.size, background + (255,))
        return Image.alpha_composite(under, rgba).convert("RGB")
    return image.convert("RGB")


def is_movie(path):
    """True when the file's first bytes are those of a movie container."""
    with open(path, "rb") as file:
        head = file.read(12)
    return head[:4] == b"\x1a\x45\xdf\xa3" or head[4:8] == b"ftyp"


def movie_frame(path):
    """The movie's first frame as the ffmpeg program decodes it, upright."""
    with tempfile.TemporaryDirectory() as folder:
        frame = os.path.join(folder, "frame.png")
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", path,
                        "-frames:v", "1", frame], check=True)
        image = Image.open(frame)
        image.load()
    return image.convert("RGB")


def mark_height(height):
    """The rows of a movie cell's bottom strip, as the sheet marks it."""
    return min(height, max(12, height // 8))


def standing_out(region, background):
    """The bounding box of the pixels that differ from the background."""
    flat = Image.new("RGB", region.size, background)
    return largest_channel(ImageChops.difference(region, flat)).point(
        lambda v: 255 if v >= STANDS_OUT else 0).getbbox()


def largest_channel(image):
    red, green, blue = image.split()
    return ImageChops.lighter(ImageChops.lighter(red, green), blue)


def check_page(sheet, pictures, columns, rows, cell_width, cell_height, background, labels):
    """The failures of one grid of `columns` x `rows` cells holding `pictures`
    in its first cells."""
    failures = []
    spare = sheet.width - columns * cell_width
    if spare <= 0 or spare % (columns + 1):
        return [f"{sheet.width} pixels wide is no grid of {columns} cells of {cell_width}"]
    gap = spare // (columns + 1)
    if (sheet.height - gap) % rows:
        return [f"{sheet.height} pixels high is no grid of {rows} rows"]
    label = (sheet.height - gap) // rows - gap - cell_height
    if label < 0 or (label > 0) != labels:
        return [f"a label strip of {label} pixels, labels {'asked' if labels else 'not asked'}"]

    cleared = sheet.copy()
    for index, path in enumerate(pictures):
        name = path.rsplit("/", 1)[-1]
        left = gap + (index % columns) * (cell_width + gap)
        top = gap + (index // columns) * (cell_height + label + gap)
        movie = is_movie(path)
        picture = movie_frame(path) if movie else reference(path, background)
        width, height = fitted(picture.width, picture.height, cell_width, cell_height)
        strip = mark_height(height) if movie else 0
        want = (left + (cell_width - width) // 2, top + (cell_height - height) // 2)
        want = want + (want[0] + width, want[1] + height)

        cell = sheet.crop((left, top, left + cell_width, top + cell_height))
        found = standing_out(cell, background)
        if not found:
            failures.append(f"{name}: nothing in cell {index}")
            continue
        found = (found[0] + left, found[1] + top, found[2] + left, found[3] + top)
        short = want[3] - found[3]  # a movie's strip may fade into the background
        if any(abs(f - w) > 1 for f, w in zip(found[:3], want[:3])) or not -1 <= short <= 1 + strip:
            failures.append(f"{name}: placed at {found}, wanted {want}")

        placed = sheet.crop(want)
        resized = picture.resize(placed.size, Image.Resampling.BOX)
        if movie:
            above = (0, 0, width, height - strip)
            marked = ImageStat.Stat(placed.crop((0, height - strip, width, height))).mean
            unmarked = ImageStat.Stat(resized.crop((0, height - strip, width, height))).mean
            # Darkened to well below the frame, unless the frame is dark there
            # already; the play mark and the time are white.
            if sum(marked) > sum(unmarked) * 0.6 + 75:
                failures.append(f"{name}: no darker strip along the bottom of the movie's cell")
            placed, resized = placed.crop(above), resized.crop(above)
        mean_placed = ImageStat.Stat(placed).mean
        mean_wanted = ImageStat.Stat(resized).mean
        colour_error = max(abs(a - b) for a, b in zip(mean_placed, mean_wanted))
        if colour_error > MEAN_COLOUR_TOLERANCE:
            failures.append(f"{name}: mean colour {[round(v) for v in mean_placed]}, "
                            f"wanted {[round(v) for v in mean_wanted]}")
        difference = max(ImageStat.Stat(ImageChops.difference(placed, resized)).mean)
        if difference > (MOVIE_DIFFERENCE_TOLERANCE if movie else MEAN_DIFFERENCE_TOLERANCE):
            failures.append(f"{name}: pixels differ by {difference:.1f} on average")

        # The picture (a pixel around it) and the label strip may hold
        # anything; the rest is checked below.
        cleared.paste(background, (want[0] - 1, want[1] - 1, want[2] + 1, want[3] + 1))
        if label:
            cleared.paste(background, (left, top + cell_height, left + cell_width,
                                       top + cell_height + label))

    flat = Image.new("RGB", sheet.size, background)
    off = largest_channel(ImageChops.difference(cleared, flat)).point(
        lambda v: 255 if v > BACKGROUND_TOLERANCE else 0).getbbox()
    if off:
        failures.append(f"not the background around the pictures, within {off}")
    return failures


def page_name(sheet, page):
    stem, ending = os.path.splitext(sheet)
    return f"{stem}-{page + 1}{ending}"


def pages_of(count, columns, rows_per_page, page_columns):
    """Each page's (columns, rows, picture indices), in page order."""
    rows = math.ceil(count / columns)
    pages = []
    for top in range(0, rows, rows_per_page):
        for left in range(0, columns, page_columns):
            block_rows = min(rows_per_page, rows - top)
            block_columns = min(page_columns, columns - left)
            indices = [row * columns + column
                       for row in range(top, top + block_rows)
                       for column in range(left, left + block_columns)]
            indices = [i for i in indices if i < count]
            if indices:
                pages.append((block_columns, block_rows, indices))
    return pages


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("sheet")
    parser.add_argument("--cell", required=True)
    parser.add_argument("--columns", type=int, required=True)
    parser.add_argument("--background", required=True)
    parser.add_argument("--labels", action="store_true")
    parser.add_argument("--rows", type=int)
    parser.add_argument("--page-columns", type=int)
    parser.add_argument("pictures", nargs="+")
    args = parser.parse_args()

    cell_width, cell_height = (int(v) for v in args.cell.split("x"))
    background = tuple(int(args.background[i:i + 2], 16) for i in (0, 2, 4))
    count = len(args.pictures)
    columns = min(args.columns, count)
    rows = math.ceil(count / columns)
    pages = pages_of(count, columns, args.rows or rows, min(args.page_columns or columns, columns))
    failures = []
    if len(pages) == 1:
        names = [args.sheet]
    else:
        names = [page_name(args.sheet, page) for page in range(len(pages))]
        for extra in (args.sheet, page_name(args.sheet, len(pages))):
            if os.path.exists(extra):
                failures.append(f"{extra} is written beside {len(pages)} pages")
    for name, (page_columns, page_rows, indices) in zip(names, pages):
        if not os.path.exists(name):
            failures.append(f"{name} is missing")
            continue
        sheet = Image.open(name).convert("RGB")
        failures += [f"{os.path.basename(name)}: {failure}" for failure in
                     check_page(sheet, [args.pictures[i] for i in indices], page_columns,
                                page_rows, cell_width, cell_height, background, args.labels)]

    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print(f"{count} pictures checked on {len(pages)} pages")


if __name__ == "__main__":
    main()
