#!/usr/bin/env python3
"""Painting a 6000 x 4000 24-bit picture into 1280 x 853, side by side with
its peers on the same pixels: runs bench_paint (Draw in each display mode,
DrawPart 1:1, the raster library's scaler with each filter, pixman
in-process with the filter of each mode, its separable convolution among
them, a plain copy of the destination's bytes) and times Pillow's
Image.resize in this process, then prints the ratios. Every peer runs on
one core, as ours does.

usage: compare_paint.py PATH/TO/bench_paint
"""
import json
import subprocess
import sys
import time

WIDTH, HEIGHT = 6000, 4000
DEST = (1280, 853)
RUNS = 7


def picture_bytes(count):
    """The bytes bench_paint paints: 65536 bytes of the same linear
    congruential sequence, repeated."""
    block = bytearray(65536)
    state = 12345
    for i in range(len(block)):
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        block[i] = state >> 24
    whole = bytes(block) * (count // len(block) + 1)
    return whole[:count]


def best_ms(action):
    best = None
    for _ in range(RUNS):
        start = time.perf_counter()
        action()
        elapsed = (time.perf_counter() - start) * 1000
        best = elapsed if best is None else min(best, elapsed)
    return best


def pillow_times():
    try:
        from PIL import Image
    except ImportError:
        return {}
    # The rows are B, G, R in memory, as the toolkit holds them.
    picture = Image.frombytes("RGB", (WIDTH, HEIGHT), picture_bytes(WIDTH * HEIGHT * 3), "raw", "BGR")
    filters = {
        "nearest": (Image.NEAREST, None),
        "box (area average)": (Image.BOX, None),
        "bicubic": (Image.BICUBIC, None),
        "bilinear, reducing_gap 2": (Image.BILINEAR, 2.0),
    }
    times = {}
    for name, (resample, gap) in filters.items():
        times[name] = best_ms(lambda: picture.resize(DEST, resample, reducing_gap=gap))
    return times


def bench_times(binary):
    out = subprocess.run([binary, "--benchmark_format=json", "--benchmark_min_time=0.5"],
                         check=True, capture_output=True, text=True).stdout
    times = {}
    for run in json.loads(out)["benchmarks"]:
        key = run["name"].replace("/real_time", "")
        times[key] = run["real_time"] if run["time_unit"] == "ms" else run["real_time"] / 1e6
    return times


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    ours = bench_times(sys.argv[1])
    pillow = pillow_times()
    draw = {mode: ours[f"BM_Draw_6000x4000_To_1280x853/{arg}"]
            for mode, arg in (("fast", 0), ("resample", 512), ("bicubic", 1024))}
    pixman = {name: ours[f"BM_Pixman_6000x4000_To_1280x853/{arg}"]
              for name, arg in (("nearest", 0), ("bilinear", 1), ("area average", 2), ("1:1 part", 3),
                                ("cubic, widened", 4), ("linear, widened", 5))}
    scaler = {name: ours[f"BM_Raster_6000x4000_To_1280x853/{arg}"]
              for name, arg in (("nearest", 0), ("area average", 1), ("bilinear", 2), ("bicubic", 3))}
    part = ours["BM_DrawPart_OneToOne_1280x853"]
    copy_cached = ours["BM_CopyDestinationBytes/0"]
    copy_memory = ours["BM_CopyDestinationBytes/1"]

    print(f"{'6000x4000 24-bit into 1280x853':44} {'best ms':>8}")
    for mode, ms in draw.items():
        print(f"{'Draw, ' + mode:44} {ms:8.2f}")
    print(f"{'DrawPart 1:1 of a 1280x853 part':44} {part:8.2f}")
    for name, ms in scaler.items():
        print(f"{'raster scaler ' + name:44} {ms:8.2f}")
    for name, ms in pixman.items():
        print(f"{'pixman ' + name:44} {ms:8.2f}")
    for name, ms in pillow.items():
        print(f"{'Pillow resize ' + name:44} {ms:8.2f}")
    print(f"{'copy of the destination bytes, in cache':44} {copy_cached:8.3f}")
    print(f"{'copy of the destination bytes, from memory':44} {copy_memory:8.3f}")

    print("\nratios (ours / peer)")
    rows = [
        ("scaler nearest / pixman nearest", scaler["nearest"], pixman["nearest"]),
        ("scaler box / pixman separable box", scaler["area average"], pixman["area average"]),
        ("scaler bilinear / pixman bilinear", scaler["bilinear"], pixman["bilinear"]),
        ("scaler bicubic / pixman separable cubic", scaler["bicubic"], pixman["cubic, widened"]),
        ("resample / pixman area average (goal <= 0.8)", draw["resample"], pixman["area average"]),
        ("resample / pixman bilinear", draw["resample"], pixman["bilinear"]),
        ("bicubic / pixman area average", draw["bicubic"], pixman["area average"]),
        ("fast / pixman nearest", draw["fast"], pixman["nearest"]),
        ("fast / copy in cache (goal <= 2)", draw["fast"], copy_cached),
        ("fast / copy from memory", draw["fast"], copy_memory),
        ("DrawPart 1:1 / pixman 1:1", part, pixman["1:1 part"]),
    ]
    if pillow:
        rows += [
            ("resample / Pillow box (goal <= 0.8)", draw["resample"], pillow["box (area average)"]),
            ("resample / Pillow bilinear, reducing_gap 2", draw["resample"],
             pillow["bilinear, reducing_gap 2"]),
            ("bicubic / Pillow bicubic", draw["bicubic"], pillow["bicubic"]),
            ("fast / Pillow nearest", draw["fast"], pillow["nearest"]),
        ]
    else:
        print("(Pillow is not installed: no Pillow rows)")
    for name, a, b in rows:
        print(f"{name:52} {a / b:6.2f}")


if __name__ == "__main__":
    main()
