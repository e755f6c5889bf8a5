"""Checks what a benchmarked program wrote, so that no row of a comparison
times a program that made the wrong picture.

  check_picture.py FILE WxH [REFERENCE [MEAN]]
      FILE must be a picture of W x H pixels (W or H may be '*'); with
      REFERENCE, a picture of the same size whose colour channels differ
      from it by at most MEAN on average (0: the same pixels).
  check_picture.py --mean FILE
      prints the mean of every channel of every pixel, alpha included (as
      `vips avg` does).

Prints what it found on one line; the exit status is 1 when the check fails.
"""
import sys

from PIL import Image, ImageChops, ImageStat

# A sheet of a whole folder is larger than Pillow opens by default; these
# are the programs' own outputs, not files from elsewhere.
Image.MAX_IMAGE_PIXELS = None


def rgb(path):
    picture = Image.open(path)
    picture.load()
    return picture.convert("RGB") if picture.mode not in ("RGB", "L") else picture


def main(args):
    if args[0] == "--mean":
        picture = Image.open(args[1])
        if picture.mode not in ("L", "LA", "RGB", "RGBA"):
            picture = picture.convert("RGBA" if "A" in picture.mode else "RGB")
        stat = ImageStat.Stat(picture)
        print("%.4f" % (sum(stat.mean) / len(stat.mean)))
        return 0
    path, want = args[0], args[1]
    try:
        picture = rgb(path)
    except Exception as error:  # any unreadable file is a failed check
        print("WRONG: %s does not load (%s)" % (path, error))
        return 1
    width, height = picture.size
    want_w, want_h = want.split("x")
    if (want_w != "*" and int(want_w) != width) or (want_h != "*" and int(want_h) != height):
        print("WRONG size %dx%d, want %s" % (width, height, want))
        return 1
    found = "%dx%d" % (width, height)
    if len(args) > 2:
        limit = float(args[3]) if len(args) > 3 else 0.0
        reference = rgb(args[2])
        if reference.size != picture.size:
            print("WRONG: %s, reference %dx%d" % (found, *reference.size))
            return 1
        if reference.mode != picture.mode:
            reference, picture = reference.convert("RGB"), picture.convert("RGB")
        difference = ImageStat.Stat(ImageChops.difference(picture, reference)).mean
        mean = sum(difference) / len(difference)
        if mean > limit:
            print("WRONG: %s, mean difference %.3f over %.3f" % (found, mean, limit))
            return 1
        found += ", same pixels" if limit == 0 else ", mean diff %.2f" % mean
    print(found)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
