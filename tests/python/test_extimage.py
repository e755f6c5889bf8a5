"""The module against Pillow, and its errors, sizes, saves, sheets and dates."""

import datetime
import json
import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest
from PIL import Image, ImageOps

import extimage


def pillow_pixels(path, mode):
    with Image.open(path) as picture:
        return np.asarray(ImageOps.exif_transpose(picture).convert(mode))


# (file, channels, largest difference allowed): JPEG decoders may round
# their inverse transform differently; lossless formats must agree exactly.
CASES = [
    ("samples/dunes.jpg", 3, 3),
    ("samples/tower.png", 4, 0),
    ("samples/traffic.gif", 3, 0),
    ("tests/data/png/valid/rgba8.png", 4, 0),
    ("tests/data/orientation/orientation_6.jpg", 3, 3),
    ("tests/data/orientation/orientation_8.png", 3, 0),
]


@pytest.mark.parametrize("name,channels,tolerance", CASES)
def test_pixels_match_pillow(samples, name, channels, tolerance):
    path = samples.parent / name
    picture = extimage.load(str(path))
    pixels = np.asarray(picture)
    want = pillow_pixels(path, "RGBA" if channels == 4 else "RGB")
    assert picture.bits == 8 * channels
    assert (picture.height, picture.width, channels) == pixels.shape == want.shape
    assert pixels.dtype == np.uint8
    if channels == 4:
        # Colours under fully clear pixels carry nothing.
        seen = want[..., 3] > 0
        assert np.array_equal(pixels[..., 3], want[..., 3])
        pixels, want = pixels[seen], want[seen]
    difference = np.abs(pixels.astype(int) - want.astype(int))
    assert difference.max() <= tolerance


def test_array_is_the_pictures_memory(tmp_path, samples):
    picture = extimage.load(str(samples / "dunes.jpg"))
    first, second = np.asarray(picture), np.asarray(picture)
    assert np.shares_memory(first, second)
    first[:10, :20] = (255, 0, 0)
    picture.save(str(tmp_path / "marked.png"))
    again = np.asarray(extimage.load(str(tmp_path / "marked.png")))
    assert (again[:10, :20] == (255, 0, 0)).all()
    assert np.array_equal(again, first)


def test_new_picture_of_one_colour_saves_and_loads(tmp_path):
    page = extimage.Image(7, 3, bits=32, fill=0x204060)
    pixels = np.asarray(page)
    assert pixels.shape == (3, 7, 4) and page.format is None
    assert (pixels == (0x20, 0x40, 0x60, 255)).all()
    page.save(str(tmp_path / "page.png"))
    assert np.array_equal(np.asarray(extimage.load(str(tmp_path / "page.png"))), pixels)


@pytest.mark.parametrize(
    "name,size,want",
    [
        ("samples/dunes.jpg", 200, None),
        ("samples/tower.png", (100, 100), None),
        ("tests/data/orientation/orientation_6.jpg", (20, 20), None),
        ("samples/logo.wbmp", 64, None),
        ("samples/traffic.gif", 10000, "own size"),
    ],
)
def test_size_fits_the_box_by_the_sides_shown(samples, name, size, want):
    path = str(samples.parent / name)
    whole = extimage.load(path)
    box = (size, size) if isinstance(size, int) else size
    small = extimage.load(path, size=size)
    assert small.width <= box[0] and small.height <= box[1]
    if want == "own size":
        assert (small.width, small.height) == (whole.width, whole.height)
    else:
        assert small.width == box[0] or small.height == box[1]
        # The proportions of the picture as shown, to a pixel.
        assert abs(small.width / small.height - whole.width / whole.height) < 2 / min(
            small.width, small.height
        )
    assert np.asarray(small).shape[:2] == (small.height, small.width)


def test_quality_changes_the_jpeg(tmp_path, samples):
    picture = extimage.load(str(samples / "dunes.jpg"))
    picture.save(str(tmp_path / "low.jpg"), quality=10)
    picture.save(str(tmp_path / "high.jpg"), quality=95)
    assert os.path.getsize(tmp_path / "low.jpg") < os.path.getsize(tmp_path / "high.jpg")
    # A picture with alpha goes into JPEG at 24 bits.
    extimage.load(str(samples / "tower.png")).save(str(tmp_path / "tower.jpg"))
    assert extimage.load(str(tmp_path / "tower.jpg")).bits == 24


def test_errors_name_the_file_and_the_reason(tmp_path, samples, data):
    notes = tmp_path / "notes.txt"
    notes.write_text("not a picture")
    cases = [
        (lambda: extimage.load(str(tmp_path / "missing.jpg")), "missing.jpg", "cannot be opened"),
        (lambda: extimage.load(str(notes)), "notes.txt", "not a format"),
        (lambda: extimage.load(str(data / "jpeg/malformed/truncated_in_scan.jpg")),
         "truncated_in_scan.jpg", "ends before"),
        (lambda: extimage.load(str(samples / "dunes.jpg")).save(str(tmp_path / "x.txt")),
         "x.txt", "extension"),
        (lambda: extimage.load(str(samples / "dunes.jpg")).save(str(tmp_path / "no/x.png")),
         "x.png", "cannot be written"),
        (lambda: extimage.thumbnail(str(notes), str(tmp_path / "t.png"), 50), "notes.txt", ""),
        (lambda: extimage.sheet([str(notes)], str(tmp_path / "s.png")), "s.png", "no picture"),
        (lambda: extimage.date(str(tmp_path / "missing.jpg")), "missing.jpg", "cannot be opened"),
    ]
    for call, file, reason in cases:
        with pytest.raises(extimage.Error) as raised:
            call()
        assert raised.value.file.endswith(file)
        assert reason in raised.value.reason
        assert str(raised.value).startswith(raised.value.file)
    with pytest.raises(ValueError):
        extimage.load(str(samples / "dunes.jpg"), size=0)


def test_thumbnail_is_upright_and_fits(tmp_path, data):
    source = data / "orientation/orientation_6.jpg"
    shown = extimage.load(str(source))
    width, height = extimage.thumbnail(str(source), str(tmp_path / "t.png"), 16)
    thumb = extimage.load(str(tmp_path / "t.png"))
    assert (thumb.width, thumb.height) == (width, height)
    assert max(width, height) == 16
    assert (width > height) == (shown.width > shown.height)


def test_sheet_is_the_clis_sheet(tmp_path, samples, extimg):
    files = [str(samples / n) for n in ("dunes.jpg", "tower.png", "traffic.gif", "logo.wbmp")]
    made = extimage.sheet(files + [str(tmp_path / "gone.jpg")], str(tmp_path / "py.png"),
                          cell=(120, 90), columns=3)
    assert made["placed"] == 4 and made["messages"] == []
    assert made["skipped"] == [(str(tmp_path / "gone.jpg"), "the file is missing")]
    subprocess.run([extimg, "sheet", *files, "-o", str(tmp_path / "cli.png"), "--cell", "120x90",
                    "--columns", "3"], check=True)
    ours = np.asarray(extimage.load(str(tmp_path / "py.png")))
    assert ours.shape[1::-1] == made["size"]
    assert np.array_equal(ours, np.asarray(extimage.load(str(tmp_path / "cli.png"))))


def test_zoomable_sheet_is_the_clis(tmp_path, samples, extimg):
    files = [str(samples / n) for n in ("dunes.jpg", "tower.png", "bloom.webp")]
    made = extimage.sheet(files, str(tmp_path / "py"), cell=(120, 90), zoom=True)
    assert made["placed"] == 3
    subprocess.run([extimg, "sheet", *files, "--zoom", str(tmp_path / "cli"), "--cell", "120x90"],
                   check=True, stdout=subprocess.DEVNULL)
    for part in (".html", ".json", ".dzi"):
        assert (tmp_path / ("py" + part)).is_file()
    with open(tmp_path / "py.json") as ours, open(tmp_path / "cli.json") as theirs:
        assert json.load(ours)["cells"] == json.load(theirs)["cells"]
    tiles = sorted(p.relative_to(tmp_path / "py_files") for p in (tmp_path / "py_files").rglob("*.jpg"))
    assert tiles == sorted(p.relative_to(tmp_path / "cli_files")
                           for p in (tmp_path / "cli_files").rglob("*.jpg"))
    assert (tmp_path / "py_files/0/0_0.jpg").read_bytes() == \
        (tmp_path / "cli_files/0/0_0.jpg").read_bytes()


def test_dates(data, samples):
    assert extimage.date(str(data / "exif/original.jpg")) == datetime.datetime(2011, 6, 30, 8, 15)
    assert extimage.date(str(samples / "tower.png")) is None


def test_loading_lets_other_python_threads_run(tmp_path, samples):
    # A load from a FIFO waits inside the module until a writer comes; the
    # writer is the main Python thread, which can run only while the loading
    # thread has let go of the interpreter's lock. Run apart, so that a lock
    # kept fails by the timeout instead of hanging the tests.
    fifo = tmp_path / "picture.fifo"
    os.mkfifo(fifo)
    script = textwrap.dedent(f"""
        import threading, extimage
        loaded = []
        reader = threading.Thread(target=lambda: loaded.append(extimage.load({str(fifo)!r})))
        reader.start()
        with open({str(fifo)!r}, "wb") as pipe:
            pipe.write(open({str(samples / "dunes.jpg")!r}, "rb").read())
        reader.join()
        print(loaded[0].width, loaded[0].height)
    """)
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    whole = extimage.load(str(samples / "dunes.jpg"))
    assert run.stdout.split() == [str(whole.width), str(whole.height)]
