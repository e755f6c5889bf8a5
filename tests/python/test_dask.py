"""Sheets and thumbnails on a local Dask cluster of worker processes."""

import subprocess

import numpy as np
import pytest
from distributed import Client, LocalCluster

import extimage
import extimage.dask
from photos import photo_folder


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=4, threads_per_worker=1, processes=True,
                      dashboard_address=":0") as cluster, Client(cluster) as client:
        yield client


def test_sheet_matches_the_clis_cell_by_cell(tmp_path, client, extimg):
    folder, names = photo_folder(tmp_path, 200)
    broken = folder / "img0100.jpg"
    broken.unlink()
    broken.write_bytes(b"\xff\xd8\xff")  # a JPEG that ends at once: left out by both
    cell, columns = (200, 150), 16
    made = extimage.dask.sheet(names, str(tmp_path / "dask.png"), cell, columns, client)
    cli = subprocess.run([extimg, "sheet", str(folder), "-o", str(tmp_path / "cli.png"),
                          "--cell", "200x150", "--columns", str(columns)],
                         capture_output=True, text=True)
    assert str(broken) in cli.stderr and (tmp_path / "cli.png").exists()
    assert made["placed"] == 199 and [p for p, _ in made["skipped"]] == [str(broken)]
    ours = np.asarray(extimage.load(str(tmp_path / "dask.png"))).astype(int)
    theirs = np.asarray(extimage.load(str(tmp_path / "cli.png"))).astype(int)
    assert ours.shape == theirs.shape and ours.shape[1::-1] == made["size"]
    layout = extimage.sheet_layout(199, cell, columns)
    outside = np.ones(ours.shape[:2], bool)
    for index, (left, top, right, bottom) in enumerate(layout["cells"]):
        outside[top:bottom, left:right] = False
        ours_cell, cli_cell = ours[top:bottom, left:right], theirs[top:bottom, left:right]
        # The same picture in the same place: where the picture lies (not the
        # background) agrees to the pixel, its colours to the rounding of the
        # two ways of reaching the cell's size.
        background = (cli_cell == 40).all(axis=2)
        assert np.array_equal(background, (ours_cell == 40).all(axis=2)), index
        difference = np.abs(ours_cell - cli_cell)
        assert difference.mean() < 1.0 and difference.max() < 48, index
    assert np.array_equal(ours[outside], theirs[outside])


def test_thumbnails_are_written_by_the_workers(tmp_path, client):
    _, names = photo_folder(tmp_path, 12)
    out = tmp_path / "thumbs"
    out.mkdir()
    made = extimage.dask.thumbnails(names + [str(tmp_path / "gone.jpg")], out, 64, client,
                                    ending=".png")
    assert [p for p, _ in made["skipped"]] == [str(tmp_path / "gone.jpg")]
    assert len(made["written"]) == 12
    for source, written in zip(names, made["written"]):
        shown, thumb = extimage.load(source), extimage.load(written)
        assert max(thumb.width, thumb.height) == 64
        assert (thumb.width > thumb.height) == (shown.width > shown.height)
