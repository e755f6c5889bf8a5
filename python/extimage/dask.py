"""Thumbnails and contact sheets of large photo archives on a Dask cluster.

The decoding, the costly part, runs on the workers: each is given chunks of
the paths and sends back, for a sheet, every picture already fitted into its
cell (a few tens of kilobytes a photo), or, for thumbnails, writes the files
itself. The client lays the cells out as ``extimg sheet`` does and saves the
page. Every worker must read the photos under the same paths (storage that
all of them mount) and, for thumbnails, write into the same folder.
"""

import math
import os

import numpy as np

import extimage


def _chunks(paths, client, chunk_size):
    """The paths in order, in chunks small enough that every worker gets several."""
    if chunk_size is None:
        workers = max(1, sum(client.nthreads().values()))
        chunk_size = max(1, math.ceil(len(paths) / (4 * workers)))
    return [paths[i : i + chunk_size] for i in range(0, len(paths), chunk_size)]


def _over_background(pixels, background):
    """A picture with alpha laid over the sheet's colour, as the sheet shows it."""
    colour = np.array([(background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF])
    alpha = pixels[..., 3:4].astype(np.uint32)
    mixed = pixels[..., :3] * alpha + colour * (255 - alpha)
    return ((mixed + 127) // 255).astype(np.uint8)


def _load_cells(paths, cell, background):
    """Worker side: each picture fitted into its cell as an H x W x 3 array, or
    the extimage.Error that tells why it could not be read."""
    cells = []
    for path in paths:
        try:
            pixels = np.asarray(extimage.load(path, size=cell))
        except extimage.Error as error:
            cells.append(error)
            continue
        # A copy of the cell alone: the picture's memory stays on the worker.
        cells.append(_over_background(pixels, background) if pixels.shape[2] == 4 else pixels.copy())
    return cells


def sheet(paths, out, cell=(200, 150), columns=None, client=None, chunk_size=None, quality=None):
    """The contact sheet of `paths` in `out`, laid out as ``extimg sheet`` lays
    it out: cells in rows, each picture fitted into its cell and centred,
    files that cannot be read left out. The pictures are decoded on the
    client's workers. Returns {"placed", "skipped" (path, reason), "size"}."""
    if client is None:
        raise ValueError("a sheet on a cluster needs its client")
    paths = [os.fspath(path) for path in paths]
    cell = tuple(cell)
    background = extimage.sheet_layout(1, cell)["background"]
    futures = client.map(
        _load_cells, _chunks(paths, client, chunk_size), cell=cell, background=background, pure=False
    )
    placed, skipped = [], []
    for path, result in zip(paths, (c for chunk in client.gather(futures) for c in chunk)):
        if isinstance(result, extimage.Error):
            skipped.append((path, result.reason))
        else:
            placed.append(result)
    if not placed:
        raise extimage.Error(out, "no picture could be read")
    layout = extimage.sheet_layout(len(placed), cell, columns or 0)
    width, height = layout["size"]
    page = extimage.Image(width, height, 24, fill=background)
    canvas = np.asarray(page)
    for box, pixels in zip(layout["cells"], placed):
        left, top = extimage.centred(box, pixels.shape[1], pixels.shape[0])
        canvas[top : top + pixels.shape[0], left : left + pixels.shape[1]] = pixels
    page.save(out, quality)
    return {"placed": len(placed), "skipped": skipped, "size": (width, height)}


def _write_thumbnails(jobs, size):
    """Worker side: (source, destination) pairs into thumbnails; each one's
    size, or the extimage.Error that tells why not."""
    made = []
    for source, destination in jobs:
        try:
            made.append(extimage.thumbnail(source, destination, size))
        except extimage.Error as error:
            made.append(error)
    return made


def thumbnails(paths, out_dir, size, client=None, chunk_size=None, ending=".jpg"):
    """A thumbnail of every picture of `paths` in `out_dir`, named as the
    picture with `ending` for its extension, at most `size` (a number or
    (width, height)), upright and in sRGB, written by the workers. Returns
    {"written": [paths], "skipped": [(path, reason)]}."""
    if client is None:
        raise ValueError("thumbnails on a cluster need their client")
    paths = [os.fspath(path) for path in paths]
    out_dir = os.fspath(out_dir)
    jobs = [
        (path, os.path.join(out_dir, os.path.splitext(os.path.basename(path))[0] + ending))
        for path in paths
    ]
    futures = client.map(_write_thumbnails, _chunks(jobs, client, chunk_size), size=size, pure=False)
    written, skipped = [], []
    for (source, destination), result in zip(
        jobs, (r for chunk in client.gather(futures) for r in chunk)
    ):
        if isinstance(result, extimage.Error):
            skipped.append((source, result.reason))
        else:
            written.append(destination)
    return {"written": written, "skipped": skipped}
