"""Runs an installed thumbnailer entry the way a desktop does and checks the
thumbnails it writes.

usage: desktop_thumbnailer.py ENTRY BINDIR OUTDIR CASE...
    where each CASE is FILE,SIZE,REFERENCE,TOLERANCE

The entry's TryExec must be found on a PATH that starts with BINDIR, FILE's
type must be among its MimeType list, and its Exec line is run with %s the
size, %u FILE's URI, %i FILE's path and %o the output path. The output must
be a PNG whose largest side is at most SIZE, with the sides of REFERENCE
fitted into SIZE x SIZE (never enlarged) and a mean difference per channel
from REFERENCE reduced to those sides of at most TOLERANCE. REFERENCE is a
picture Pillow reads, taken as it is, or "self" for FILE itself (turned
upright by its Exif orientation; a WBMP is read here), or "none" to check the PNG and its size
alone.
"""
import configparser
import os
import pathlib
import shlex
import shutil
import subprocess
import sys

from PIL import Image, ImageChops, ImageOps, ImageStat

# The type a desktop finds for each file, by its name as the shared MIME
# database does for these.
MIME_TYPES = {
    ".jpg": "image/jpeg",
    ".png": "image/png",
    ".gif": "image/gif",
    ".tif": "image/tiff",
    ".webp": "image/webp",
    ".bmp": "image/bmp",
    ".wbmp": "image/vnd.wap.wbmp",
    ".heic": "image/heic",
    ".avif": "image/avif",
}
GREY = (128, 128, 128, 255)


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def read_entry(path):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path, encoding="utf-8")
    if not entry.has_section("Thumbnailer Entry"):
        fail(f"{path}: no [Thumbnailer Entry] group")
    group = entry["Thumbnailer Entry"]
    for key in ("TryExec", "Exec", "MimeType"):
        if not group.get(key):
            fail(f"{path}: no {key}")
    return group


def multibyte(data, at):
    value = 0
    while True:
        byte = data[at]
        at += 1
        value = value << 7 | byte & 0x7F
        if not byte & 0x80:
            return value, at


def read_wbmp(path):
    """A type 0 WBMP: rows of bits, first bit leftmost, 1 white."""
    data = open(path, "rb").read()
    width, at = multibyte(data, 2)
    height, at = multibyte(data, at)
    stride = (width + 7) // 8
    rows = data[at:at + stride * height]
    return Image.frombytes("1", (width, height), rows, "raw", "1", stride).convert("RGB")


def read_reference(reference, path):
    """FILE turned upright by its Exif orientation, or a reference taken as
    it is shown (libheif's decoder keeps the Exif entry it does not apply)."""
    if reference != "self":
        return Image.open(reference)
    if path.suffix == ".wbmp":
        return read_wbmp(path)
    return ImageOps.exif_transpose(Image.open(path))


def fit_inside(width, height, box):
    if width <= box and height <= box:
        return width, height
    if width >= height:
        return box, max(1, round(height * box / width))
    return max(1, round(width * box / height)), box


def on_grey(image):
    """Laid over grey, so that clear pixels compare by what they show."""
    rgba = image.convert("RGBA")
    return Image.alpha_composite(Image.new("RGBA", rgba.size, GREY), rgba).convert("RGB")


def command_for(exec_line, size, path, output):
    fields = {"s": str(size), "u": path.absolute().as_uri(), "i": str(path), "o": str(output),
              "%": "%"}
    words = []
    for word in shlex.split(exec_line):
        out, i = "", 0
        while i < len(word):
            if word[i] == "%" and i + 1 < len(word):
                if word[i + 1] not in fields:
                    fail(f"Exec has the unknown field %{word[i + 1]}")
                out += fields[word[i + 1]]
                i += 2
            else:
                out += word[i]
                i += 1
        words.append(out)
    return words


def main(entry_path, bin_dir, out_dir, cases):
    entry = read_entry(entry_path)
    search = bin_dir + os.pathsep + os.environ.get("PATH", "")
    found = shutil.which(entry["TryExec"], path=search)
    if not found or pathlib.Path(found).parent.resolve() != pathlib.Path(bin_dir).resolve():
        fail(f"TryExec={entry['TryExec']} is not the installed program (found {found})")
    mime_types = {t for t in entry["MimeType"].split(";") if t}
    environment = dict(os.environ, PATH=search)
    worst = {}
    for number, case in enumerate(cases):
        name, size, reference, tolerance = case.rsplit(",", 3)
        path, size, tolerance = pathlib.Path(name), int(size), float(tolerance)
        mime = MIME_TYPES.get(path.suffix.lower())
        if mime not in mime_types:
            fail(f"{path.name}: its type {mime} is not in the entry's MimeType list")
        output = pathlib.Path(out_dir) / f"thumbnail_{number}.png"
        words = command_for(entry["Exec"], size, path, output)
        run = subprocess.run(words, env=environment, capture_output=True, text=True)
        if run.returncode != 0:
            fail(f"{path.name} at {size}: {shlex.join(words)} exited {run.returncode}: "
                 f"{run.stderr.strip()}")
        with Image.open(output) as thumbnail:
            if thumbnail.format != "PNG":
                fail(f"{path.name} at {size}: the thumbnail is {thumbnail.format}, not PNG")
            if max(thumbnail.size) > size:
                fail(f"{path.name} at {size}: the thumbnail is {thumbnail.size}")
            if reference == "none":
                continue
            original = read_reference(reference, path)
            want = fit_inside(*original.size, size)
            if any(abs(a - b) > 1 for a, b in zip(thumbnail.size, want)):
                fail(f"{path.name} at {size}: sides {thumbnail.size}, want {want}")
            shown = on_grey(original).resize(thumbnail.size, Image.Resampling.BOX)
            difference = ImageStat.Stat(ImageChops.difference(shown, on_grey(thumbnail))).mean
            worst[f"{path.name} at {size}"] = max(difference)
            if max(difference) > tolerance:
                fail(f"{path.name} at {size}: differs from {reference} by "
                     f"{[round(d, 1) for d in difference]} per channel (at most {tolerance})")
    for name, difference in worst.items():
        print(f"{name}: mean difference {difference:.2f}")


if __name__ == "__main__":
    if len(sys.argv) < 5:
        fail(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:])
