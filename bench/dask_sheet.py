#!/usr/bin/env python3
"""Throughput of a contact sheet on a local Dask cluster: 4 worker processes
against 1 (one thread each), the same photos, cell and output every time.

    PYTHONPATH=build/dev/python /usr/bin/python3 bench/dask_sheet.py [--photos N] [--runs R]
        [--scale S] [--out .jpg|.png]

The photos are a few distinct JPEGs of 12 to 18 megapixels by default (as
cameras take them), linked under many names; the sheet of 200 x 150 cells
is written as JPEG, whose encoding on the client takes a few hundredths of
a second (PNG's takes a tenth and more, which no worker shares). Each cluster is started and warmed up (its workers import the module and
read every photo once) before the runs are timed; the best run counts.
"""

import argparse
import pathlib
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "python"))

from distributed import Client, LocalCluster  # noqa: E402

import extimage.dask  # noqa: E402
from photos import photo_folder  # noqa: E402


def best_time(workers, names, out, runs):
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                      dashboard_address=":0", silence_logs=40) as cluster, Client(cluster) as client:
        extimage.dask.sheet(names, out, (200, 150), None, client)
        best = float("inf")
        for _ in range(runs):
            start = time.perf_counter()
            extimage.dask.sheet(names, out, (200, 150), None, client)
            best = min(best, time.perf_counter() - start)
        return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--photos", type=int, default=200)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--scale", type=float, default=2.5, help="photo sides against 1600 x 1200")
    parser.add_argument("--out", default=".jpg", help="the sheet's file ending")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        _, names = photo_folder(folder, args.photos, args.scale)
        one = best_time(1, names, str(folder / ("one" + args.out)), args.runs)
        four = best_time(4, names, str(folder / ("four" + args.out)), args.runs)
    print(f"1 worker:  {one:.3f} s, {args.photos / one:.1f} photos/s")
    print(f"4 workers: {four:.3f} s, {args.photos / four:.1f} photos/s")
    print(f"4 workers against 1: {one / four:.2f}x")


if __name__ == "__main__":
    main()
