"""Checks a Deep Zoom pyramid a benchmarked program wrote, so that no row
of the comparison times a program that made the wrong pyramid.

  check_zoom.py NAME.dzi WxH [REFERENCE.dzi [MEAN]]
      NAME.dzi must parse and describe a picture of W x H pixels in tiles of
      256 with no overlap; NAME_files/ must hold every level from 1 x 1 up
      to the full size (the sides halved, rounded up, from one level to the
      one below), and exactly the tiles COL_ROW.FORMAT of that level's grid
      at the top; the first and the last tile at the top must have their
      sides. With REFERENCE, the middle tile at the top and the first tile
      four levels down must differ from the reference's by at most MEAN (8
      unless given) on average.

Prints what it found on one line; the exit status is 1 when the check fails.
"""
import math
import os
import sys
import xml.etree.ElementTree as ElementTree

from PIL import Image, ImageChops, ImageStat

TILE = 256


class Wrong(Exception):
    pass


def read_dzi(path):
    try:
        root = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError) as error:
        raise Wrong("%s does not parse (%s)" % (path, error))
    size = next((child for child in root if child.tag.endswith("Size")), None)
    if not root.tag.endswith("Image") or size is None:
        raise Wrong("%s holds no Image with a Size" % path)
    try:
        return {
            "tile": int(root.get("TileSize")),
            "overlap": int(root.get("Overlap")),
            "format": root.get("Format"),
            "width": int(size.get("Width")),
            "height": int(size.get("Height")),
            "files": path[: -len(".dzi")] + "_files",
        }
    except (TypeError, ValueError):
        raise Wrong("%s: TileSize, Overlap, Width or Height missing" % path)


def tile_path(pyramid, level, column, row):
    return os.path.join(pyramid["files"], str(level), "%d_%d.%s" % (column, row, pyramid["format"]))


def tile(pyramid, level, column, row):
    path = tile_path(pyramid, level, column, row)
    try:
        picture = Image.open(path)
        picture.load()
    except Exception as error:  # any unreadable tile is a failed check
        raise Wrong("%s does not load (%s)" % (path, error))
    return picture.convert("RGB")


def check(pyramid, width, height):
    if (pyramid["width"], pyramid["height"]) != (width, height):
        raise Wrong("size %dx%d, want %dx%d" % (pyramid["width"], pyramid["height"], width, height))
    if pyramid["tile"] != TILE or pyramid["overlap"] != 0:
        raise Wrong("tiles of %d overlapping by %d" % (pyramid["tile"], pyramid["overlap"]))
    top = math.ceil(math.log2(max(width, height)))
    for level in range(top + 1):
        if not os.path.isdir(os.path.join(pyramid["files"], str(level))):
            raise Wrong("level %d is missing" % level)
    if os.path.isdir(os.path.join(pyramid["files"], str(top + 1))):
        raise Wrong("a level %d above the full size" % (top + 1))
    columns, rows = math.ceil(width / TILE), math.ceil(height / TILE)
    want = {"%d_%d.%s" % (c, r, pyramid["format"]) for c in range(columns) for r in range(rows)}
    found = set(os.listdir(os.path.join(pyramid["files"], str(top))))
    if found != want:
        raise Wrong(
            "%d tiles at the top, want %d (%d missing)" % (len(found), len(want), len(want - found))
        )
    last = (width - TILE * (columns - 1), height - TILE * (rows - 1))
    for (column, row), sides in (((0, 0), (min(width, TILE), min(height, TILE))), ((columns - 1, rows - 1), last)):
        if tile(pyramid, top, column, row).size != sides:
            raise Wrong("tile %d_%d at the top is not %dx%d" % (column, row, *sides))
    if tile(pyramid, 0, 0, 0).size != (1, 1):
        raise Wrong("level 0 is not 1x1")
    return top, columns, rows


def difference(pyramid, reference, level, column, row):
    a, b = tile(pyramid, level, column, row), tile(reference, level, column, row)
    if a.size != b.size:
        raise Wrong("tile %d/%d_%d is %dx%d, the reference's %dx%d" % (level, column, row, *a.size, *b.size))
    mean = ImageStat.Stat(ImageChops.difference(a, b)).mean
    return sum(mean) / len(mean)


def main(args):
    try:
        pyramid = read_dzi(args[0])
        width, height = (int(side) for side in args[1].split("x"))
        top, columns, rows = check(pyramid, width, height)
        found = "%dx%d, %d levels, %dx%d tiles at the top" % (width, height, top + 1, columns, rows)
        if len(args) > 2:
            reference = read_dzi(args[2])
            limit = float(args[3]) if len(args) > 3 else 8.0
            level = max(top - 4, 0)
            worst = max(
                difference(pyramid, reference, top, columns // 2, rows // 2),
                difference(pyramid, reference, level, 0, 0),
            )
            if worst > limit:
                raise Wrong("%s, mean difference %.2f from the reference, over %.2f" % (found, worst, limit))
            found += ", mean diff %.2f" % worst
    except Wrong as wrong:
        print("WRONG: %s" % wrong)
        return 1
    print(found)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
